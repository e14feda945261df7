// A top-level window of the program, made from the core's WindowSpec: its title, size and minimum
// size in logical pixels, the program's icon, and a web view (WebViewHost) filling it. Closing it
// asks the core, which keeps it (hidden) or lets it go.
#pragma once

#include <windows.h>
// After windows.h.
#include <WebView2.h>

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "backends/win32/ui_loop.hpp"
#include "backends/win32/web_view_host.hpp"
#include "platform/app_base.hpp"
#include "platform/window.hpp"

namespace morvane::backends::win32 {

class FrameWindow final : public platform::Window {
 public:
  // Makes the window, shown, with its web view on `url` in `environment`; with no environment,
  // the frame alone. The page is served with `content_security_policy` (the local page's). A close
  // request (the title bar's button, Alt+F4, the system menu) and the page's messages are
  // reported through `hooks`. `loop`, `app` and `environment` must outlive it. Threads: the
  // loop's.
  // What the web view needs of the application beyond the page: a new environment when the old
  // one's browser process is gone or it made no web view, and word of a web view that could
  // not be made even so (the window then stays without a page). Both may be empty.
  struct WebViewSupport {
    decltype(WebViewHost::Hooks::renew_environment) renew_environment;
    std::function<void(const platform::Error&)> failed;
  };
  [[nodiscard]] static std::expected<std::shared_ptr<FrameWindow>, platform::Error> create(
      UiLoop& loop, ICoreWebView2Environment* environment, platform::App& app,
      const platform::WindowSpec& spec, std::string url, platform::WindowHooks hooks,
      std::string content_security_policy, WebViewSupport support = {});
  // Threads: the loop's.
  ~FrameWindow() override;
  FrameWindow(const FrameWindow&) = delete;
  FrameWindow& operator=(const FrameWindow&) = delete;

  // platform::Window; threads: any, carried out on the loop.
  [[nodiscard]] const std::string& label() const override { return label_; }
  [[nodiscard]] std::expected<void, platform::Error> show() override;
  [[nodiscard]] std::expected<void, platform::Error> hide() override;
  [[nodiscard]] std::expected<void, platform::Error> focus() override;
  [[nodiscard]] std::expected<void, platform::Error> navigate(std::string_view url) override;

  // Null once the window is gone. Threads: the loop's.
  [[nodiscard]] HWND handle() const { return window_; }

 private:
  FrameWindow(UiLoop& loop, const platform::WindowSpec& spec, platform::WindowHooks hooks);
  // Runs `work` on the loop with the live window, or fails when it is gone.
  template <class Work>
  std::expected<void, platform::Error> on_window(Work work);
  // The outer size for a client area of `width` x `height` logical pixels at the window's DPI.
  [[nodiscard]] SIZE outer_size(int width, int height) const;
  LRESULT handle_message(UINT message, WPARAM wparam, LPARAM lparam);
  static LRESULT CALLBACK dispatch(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  UiLoop& loop_;
  std::string label_;
  int min_width_;
  int min_height_;
  platform::WindowHooks hooks_;
  HWND window_ = nullptr;              // the loop's thread only
  std::unique_ptr<WebViewHost> host_;  // the loop's thread only
};

}  // namespace morvane::backends::win32
