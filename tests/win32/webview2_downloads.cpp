/*
 * Raises DownloadStarting on a web view and reports whether its handler cancelled the download.
 * download_starting builds the arguments, invokes the subscribed handler inside the call and then
 * reads the flag that put_Cancel may have changed. The handler finds the URL by way of
 * get_DownloadOperation and get_Uri.
 */
#include "win32/webview2_downloads.hpp"

#include <cstring>

#include "backends/win32/win32_text.hpp"

namespace morvane::test_support::webview2 {

using backends::win32::widen;

namespace {

// A text handed out as the runtime hands it out: the caller frees it.
HRESULT give(const std::wstring& text, LPWSTR* out) {
  if (out == nullptr) return E_POINTER;
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  *out = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (*out == nullptr) return E_OUTOFMEMORY;
  std::memcpy(*out, text.c_str(), bytes);
  return S_OK;
}

}  // namespace

HRESULT DownloadOperation::get_Uri(LPWSTR* uri) {
  return give(uri_, uri);
}

HRESULT DownloadStartingArgs::get_DownloadOperation(ICoreWebView2DownloadOperation** out) {
  if (out == nullptr) return E_POINTER;
  // The caller gets a reference of its own to release; the arguments keep theirs in operation_.
  operation_->AddRef();
  *out = operation_.get();
  return S_OK;
}
HRESULT DownloadStartingArgs::get_Cancel(BOOL* value) {
  if (value == nullptr) return E_POINTER;
  *value = cancelled ? TRUE : FALSE;
  return S_OK;
}
HRESULT DownloadStartingArgs::put_Cancel(BOOL value) {
  // Any nonzero value cancels: after put_Cancel(2), get_Cancel answers TRUE.
  cancelled = value != FALSE;
  return S_OK;
}
HRESULT DownloadStartingArgs::get_ResultFilePath(LPWSTR* path) {
  return give(result_path_, path);
}

bool download_starting(WebView& view, const std::string& url, const std::string& result_path) {
  auto args = make<DownloadStartingArgs>(widen(url), widen(result_path));
  if (view.on_DownloadStarting) view.on_DownloadStarting->Invoke(&view, args.get());
  return args->cancelled;
}

}  // namespace morvane::test_support::webview2
