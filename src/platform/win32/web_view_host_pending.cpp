// PLACEHOLDER, to be dropped when the WebView2 host (web_view_host.cpp, local_page.cpp) is
// merged: it only lets the program link before then. A window built with it has no page; it
// reports so through the host's failure hook. The program's tests rely on nothing here but that
// local_page_url() gives an address local_page_origin() names.
#include "platform/win32/local_page.hpp"
#include "platform/win32/web_view_host.hpp"

namespace morvane::platform::win32 {

const std::string_view kLocalPageHost = "morvane.localhost";

std::string local_page_url(std::string_view path) {
  return "http://" + std::string(kLocalPageHost) + std::string(path);
}

platform::AssetOrigin local_page_origin() {
  return {{{"http", std::string(kLocalPageHost)}}};
}

class WebViewHost::Impl {};

WebViewHost::WebViewHost(ICoreWebView2Environment*, HWND, platform::App&,
                         const platform::WindowSpec&, std::string, Hooks hooks)
    : impl_(std::make_unique<Impl>()) {
  if (hooks.on_failed) hooks.on_failed(platform::Error{"no web view host in this build"});
}
WebViewHost::~WebViewHost() = default;
void WebViewHost::set_bounds(const RECT&) {}
void WebViewHost::set_visible(bool) {}
void WebViewHost::move_focus() {}
void WebViewHost::parent_moved() {}
void WebViewHost::navigate(std::string_view) {}

}  // namespace morvane::platform::win32
