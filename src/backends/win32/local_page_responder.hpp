// Answers a web view's requests for the local page's host from the packaged page, so that no
// request for that host, on any port, ever reaches the network.
#pragma once

#include <windows.h>
// After windows.h, which it needs.
#include <WebView2.h>

#include <string>

namespace morvane::backends::win32 {

// The filter that routes the host's requests (every port) to answer_local_page; it also matches
// longer host names, which answer_local_page leaves to the network.
[[nodiscard]] std::wstring local_page_filter();

// Answers `args` when its request is for the local page's host: the packaged file, or 404 for
// any other path and whenever `served_policy` is empty (nothing to serve the page with). Requests
// for any other host are left alone. Threads: event-loop thread.
HRESULT answer_local_page(ICoreWebView2Environment* environment,
                          ICoreWebView2WebResourceRequestedEventArgs* args,
                          const std::string& served_policy);

}  // namespace morvane::backends::win32
