// One WebView2 web view filling a top-level window's client area: the glue between WebView2's
// events and the core's rules. The frame window (size, icon, close, show and hide) is the
// window's own; this host only carries the page.
//
// Threads: the event-loop thread only, for every member.
#pragma once

#include <windows.h>
// After windows.h, which it needs.
#include <WebView2.h>

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/app.hpp"
#include "platform/bridge.hpp"
#include "platform/error.hpp"
#include "platform/window.hpp"

namespace morvane::backends::win32 {

class WebViewHost {
 public:
  struct Hooks {
    // A message of the page: the call it carries, its caller record filled from what WebView2
    // reported (nullopt: not a call); `respond` carries the answer back to the calling document
    // only. `respond` may be called from any thread, and after the host is gone (the answer is
    // then dropped).
    std::function<void(std::optional<platform::CommandCall>, std::function<void(platform::Reply)>)>
        message;
    // A question of the page (confirm(), alert()) to put to the user in the program's own dialog,
    // titled `title`, with OK alone or OK and Cancel; `answer` (true for OK) may come later, from
    // the loop. Asked only for a window whose spec names a script_dialog_title; without this hook
    // such a question is answered as a Cancel.
    std::function<void(const std::string& title, const std::string& text, bool with_cancel,
                       std::function<void(bool)> answer)>
        question;
    // The web view could not be created, even with a new environment; the window stays,
    // without a page.
    std::function<void(const platform::Error&)> on_failed;
    // The local page's policy (PlatformConfig::content_security_policy), served with
    // /index.html with the script hash added. A window whose content is the packaged page and
    // has no policy serves nothing under the local page's host.
    std::string content_security_policy;
    // Asks the application for a new environment: the old one's browser process is gone, or it
    // made no web view. `ready` gets it, or null when none could be made; it must outlive the
    // host. Empty: the host goes on with the environment it has.
    std::function<void(std::function<void(ICoreWebView2Environment*)> ready)> renew_environment;
    // The web view is made and its first page asked for.
    std::function<void()> on_ready;
  };

  // Starts creating the web view as a child of `parent`, showing `url`. Whatever is asked before
  // it is ready (bounds, visibility, focus, navigation) is carried out once it is. `app` and
  // `environment` must outlive the host.
  WebViewHost(ICoreWebView2Environment* environment, HWND parent, platform::App& app,
              const platform::WindowSpec& spec, std::string url, Hooks hooks);
  ~WebViewHost();
  WebViewHost(const WebViewHost&) = delete;
  WebViewHost& operator=(const WebViewHost&) = delete;

  // The parent's client area, on WM_SIZE and once created.
  void set_bounds(const RECT& client);
  // The parent was shown, hidden or minimised.
  void set_visible(bool visible);
  // Keyboard focus into the page, when the parent is activated or focused.
  void move_focus();
  // The parent moved (WM_MOVE, WM_MOVING): pop-ups of the page follow it.
  void parent_moved();
  // Navigates the top-level document; the window's navigation rule is still asked.
  void navigate(std::string_view url);

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace morvane::backends::win32
