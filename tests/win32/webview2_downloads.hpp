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

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// Every method of ICoreWebView2DownloadOperation answers E_NOTIMPL until a stand-in overrides it.
class ICoreWebView2DownloadOperationUnused : public ICoreWebView2DownloadOperation {
 public:
  HRESULT STDMETHODCALLTYPE add_BytesReceivedChanged(ICoreWebView2BytesReceivedChangedEventHandler*,
                                                     EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_BytesReceivedChanged(EventRegistrationToken) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE add_EstimatedEndTimeChanged(
      ICoreWebView2EstimatedEndTimeChangedEventHandler*, EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_EstimatedEndTimeChanged(EventRegistrationToken) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE add_StateChanged(ICoreWebView2StateChangedEventHandler*,
                                             EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_StateChanged(EventRegistrationToken) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_ContentDisposition(LPWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_MimeType(LPWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_TotalBytesToReceive(INT64*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_BytesReceived(INT64*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_EstimatedEndTime(LPWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_State(COREWEBVIEW2_DOWNLOAD_STATE*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_InterruptReason(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Cancel() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Pause() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Resume() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_CanResume(BOOL*) override { return E_NOTIMPL; }
};

// Every method of ICoreWebView2DownloadStartingEventArgs answers E_NOTIMPL until overridden.
class ICoreWebView2DownloadStartingEventArgsUnused : public ICoreWebView2DownloadStartingEventArgs {
 public:
  HRESULT STDMETHODCALLTYPE get_DownloadOperation(ICoreWebView2DownloadOperation**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_ResultFilePath(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral**) override { return E_NOTIMPL; }
};

#pragma GCC diagnostic pop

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
