#include "backends/win32/local_page_responder.hpp"

#include <shlwapi.h>

#include "backends/win32/com_ref.hpp"
#include "backends/win32/local_page.hpp"
#include "backends/win32/win32_text.hpp"
#include "base/url/url.hpp"
#include "platform/common/packaged_page.hpp"

namespace morvane::backends::win32 {

std::wstring local_page_filter() {
  return L"http://" + morvane::backends::win32::widen(kLocalPageHost) + L"*";
}

HRESULT answer_local_page(ICoreWebView2Environment* environment,
                          ICoreWebView2WebResourceRequestedEventArgs* args,
                          const std::string& served_policy) {
  using morvane::backends::win32::widen;
  ComRef<ICoreWebView2WebResourceRequest> request;
  if (FAILED(args->get_Request(request.put())) || !request) return S_OK;
  LPWSTR raw_uri = nullptr;
  if (FAILED(request->get_Uri(&raw_uri)) || raw_uri == nullptr) return S_OK;
  const std::string uri = morvane::backends::win32::narrow(raw_uri);
  CoTaskMemFree(raw_uri);
  const auto url = base::url::parse(uri);
  if (!url || url->scheme != "http" || url->host != kLocalPageHost) return S_OK;

  const auto answer = served_policy.empty()
                          ? platform::common::PackagedResponse{}
                          : platform::common::answer_packaged_request(url->path, served_policy);
  std::wstring headers;
  for (const auto& [name, value] : answer.headers) {
    headers += widen(name) + L": " + widen(value) + L"\r\n";
  }
  ComRef<IStream> body;
  *body.put() = SHCreateMemStream(answer.bytes.empty() ? nullptr : answer.bytes.data(),
                                  static_cast<UINT>(answer.bytes.size()));
  ComRef<ICoreWebView2WebResourceResponse> response;
  const HRESULT made = environment->CreateWebResourceResponse(
      body.get(), answer.status, widen(answer.reason).c_str(), headers.c_str(), response.put());
  if (FAILED(made) || !response) return made;
  return args->put_Response(response.get());
}

}  // namespace morvane::backends::win32
