// The stand-in's downloads (beside webview2_stand_in.hpp, which it leaves alone): a download
// operation that knows its URL, and DownloadStarting's arguments, which record whether the host
// cancelled the download. The web view already answers ICoreWebView2_4, through which the host
// subscribes the event; download_starting raises it as the runtime does, on the loop, once the
// runtime has the response and before a byte is written.
#pragma once

#include <windows.h>
// After windows.h, which it needs.
#include <WebView2.h>

#include <string>

#include "win32/webview2_stand_in.hpp"

namespace morvane::test_support::webview2 {

class DownloadOperation final : public StandIn<ICoreWebView2DownloadOperationUnused> {
 public:
  explicit DownloadOperation(std::wstring uri) : uri_(std::move(uri)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override;

 private:
  bool answers(REFIID iid) const override { return iid == IID_ICoreWebView2DownloadOperation; }
  std::wstring uri_;
};

class DownloadStartingArgs final : public StandIn<ICoreWebView2DownloadStartingEventArgsUnused> {
 public:
  // `result_path`: where the runtime would save it, the server's suggested name in Downloads
  // made unique.
  DownloadStartingArgs(std::wstring uri, std::wstring result_path)
      : operation_(make<DownloadOperation>(std::move(uri))), result_path_(std::move(result_path)) {}
  HRESULT STDMETHODCALLTYPE get_DownloadOperation(ICoreWebView2DownloadOperation** out) override;
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL value) override;
  HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR* path) override;
  bool cancelled = false;

 private:
  bool answers(REFIID iid) const override {
    return iid == IID_ICoreWebView2DownloadStartingEventArgs;
  }
  ComRef<DownloadOperation> operation_;
  std::wstring result_path_;
};

// The runtime is about to download `url` for a document of `view`'s page; whether the host
// cancelled it. Nothing is raised when the host did not subscribe.
[[nodiscard]] bool download_starting(WebView& view, const std::string& url,
                                     const std::string& result_path);

}  // namespace morvane::test_support::webview2
