/*
 * Makes a top-level window, fits it to its screen and keeps a web page filling its client area.
 * Requests such as show() go through on_window() to the loop, while messages from Windows enter at
 * dispatch() and reach handle_message(), which passes size, visibility and focus on to host_. Both
 * paths share window_: it is set at WM_NCCREATE and cleared at WM_DESTROY or in the destructor,
 * and null means the window is gone.
 */
#include "backends/win32/frame_window.hpp"

#include <algorithm>
#include <mutex>
#include <utility>

#include "backends/win32/permission_prompt.hpp"
#include "backends/win32/tray.hpp"
#include "backends/win32/win32_text.hpp"
#include "platform/common/c_boundary.hpp"
#include "platform/window_size.hpp"

namespace morvane::backends::win32 {

using morvane::backends::win32::widen;
using platform::Error;

namespace {

constexpr const wchar_t* kClassName = L"app.morvane.desktop.window";
// Creation and outer_size() both use these styles and must agree, or the client area comes out at
// another size than the one asked for. WS_VISIBLE is not among them, so a new window stays hidden
// until ShowWindow.
constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW;
constexpr DWORD kExStyle = 0;
// Logical pixels are those of a 96-DPI screen.
constexpr int kLogicalDpi = USER_DEFAULT_SCREEN_DPI;

bool register_class(WNDPROC procedure) {
  // Registration runs once per process; later calls get the first result back, a failure included,
  // and their `procedure` is ignored.
  static const bool registered = [procedure] {
    WNDCLASSEXW type{};
    type.cbSize = sizeof type;
    type.style = CS_HREDRAW | CS_VREDRAW;
    type.lpfnWndProc = procedure;
    type.hInstance = GetModuleHandleW(nullptr);
    type.hIcon = morvane::backends::win32::app_icon_for_metrics(SM_CXICON, SM_CYICON);
    type.hIconSm = morvane::backends::win32::app_icon_for_metrics(SM_CXSMICON, SM_CYSMICON);
    type.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    type.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
    type.lpszClassName = kClassName;
    return RegisterClassExW(&type) != 0;
  }();
  return registered;
}

// The work area (the screen less the task bar) of the monitor the window is on; empty when
// Windows cannot say, which leaves the WindowSpec's size.
RECT work_area(HWND window) {
  MONITORINFO monitor{};
  // GetMonitorInfoW fails unless the structure's size is filled in first.
  monitor.cbSize = sizeof monitor;
  if (!GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor)) return {};
  return monitor.rcWork;
}

}  // namespace

FrameWindow::FrameWindow(UiLoop& loop, const platform::WindowSpec& spec,
                         platform::WindowHooks hooks)
    : loop_(loop),
      label_(spec.label),
      min_width_(spec.min_width),
      min_height_(spec.min_height),
      hooks_(std::move(hooks)) {}

std::expected<std::shared_ptr<FrameWindow>, Error> FrameWindow::create(
    UiLoop& loop, ICoreWebView2Environment* environment, platform::App& app,
    const platform::WindowSpec& spec, std::string url, platform::WindowHooks hooks,
    std::string content_security_policy, WebViewSupport support) {
  loop.assert_loop_thread();
  if (!register_class(&FrameWindow::dispatch)) {
    return std::unexpected(
        morvane::backends::win32::system_error("no window class", GetLastError()));
  }
  std::shared_ptr<FrameWindow> frame(new FrameWindow(loop, spec, std::move(hooks)));
  // The last argument comes back to dispatch() in WM_NCCREATE, so window_ is already set when this
  // call returns and outer_size() below works at this window's own DPI.
  HWND window = CreateWindowExW(kExStyle, kClassName, widen(spec.title).c_str(), kStyle,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr,
                                nullptr, GetModuleHandleW(nullptr), frame.get());
  if (window == nullptr) {
    return std::unexpected(morvane::backends::win32::system_error("no window", GetLastError()));
  }
  // The size is the page's, in logical pixels, at the DPI of the screen the window landed on,
  // fitted with its frame to that screen's work area, and the window moved into it.
  const RECT work = work_area(window);
  const UINT dpi = GetDpiForWindow(window);
  // Physical to logical: at 144 DPI, 1920 physical pixels give 1920 * 96 / 144 = 1280.
  const auto logical = [dpi](LONG physical) {
    return MulDiv(static_cast<int>(physical), kLogicalDpi, static_cast<int>(dpi));
  };
  // An empty page leaves just the borders and title bar. They are turned into logical pixels too,
  // so that fit_to_work_area() gets all its sizes in one unit.
  const SIZE frame_room = frame->outer_size(0, 0);
  const platform::Size fitted = platform::fit_to_work_area(
      spec, {logical(work.right - work.left), logical(work.bottom - work.top)},
      {logical(frame_room.cx), logical(frame_room.cy)});
  const SIZE outer = frame->outer_size(fitted.width, fitted.height);
  RECT placed{};
  GetWindowRect(window, &placed);
  // With an empty work area the clamping below would drag the window towards 0,0, so the position
  // Windows chose is kept.
  const bool known = work.right > work.left && work.bottom > work.top;
  // With a work area from 0 to 1920, a window 1200 wide placed at 900 moves to min(900, 720) =
  // 720. One 2000 wide would get -80, which max() lifts to 0: when it cannot fit, the left and top
  // edges stay on screen.
  const LONG left =
      known ? std::max(work.left, std::min(placed.left, work.right - outer.cx)) : placed.left;
  const LONG top =
      known ? std::max(work.top, std::min(placed.top, work.bottom - outer.cy)) : placed.top;
  SetWindowPos(window, nullptr, left, top, outer.cx, outer.cy, SWP_NOZORDER | SWP_NOACTIVATE);
  SendMessageW(window, WM_SETICON, ICON_BIG,
               reinterpret_cast<LPARAM>(
                   morvane::backends::win32::app_icon_for_metrics(SM_CXICON, SM_CYICON)));
  SendMessageW(window, WM_SETICON, ICON_SMALL,
               reinterpret_cast<LPARAM>(
                   morvane::backends::win32::app_icon_for_metrics(SM_CXSMICON, SM_CYSMICON)));
  // Without an environment the window has no page: host_ stays empty, navigate() reports an error,
  // and the message handlers test host_ before using it.
  if (environment != nullptr) {
    WebViewHost::Hooks host_hooks{
        frame->hooks_.message,
        [raw = frame.get()](const std::string& title, const std::string& text, bool with_cancel,
                            std::function<void(bool)> answer) {
          answer(raw->window_ != nullptr &&
                 ask_script_question(raw->window_, title, text, with_cancel));
        },
        [failed = std::move(support.failed)](const Error& error) {
          if (failed) failed(error);
        },
        std::move(content_security_policy),
        std::move(support.renew_environment),
        frame->hooks_.page_ready};
    frame->host_ = std::make_unique<WebViewHost>(environment, window, app, spec, std::move(url),
                                                 std::move(host_hooks));
    // The WM_SIZE caused by the SetWindowPos above came before host_ existed, so the page's first
    // bounds are set here.
    RECT client{};
    GetClientRect(window, &client);
    frame->host_->set_bounds(client);
  }
  // Shown only after sizing and placing, so the default size used at creation never appears.
  ShowWindow(window, SW_SHOWNORMAL);
  SetForegroundWindow(window);
  return frame;
}

// Must run on the thread that made the window, as DestroyWindow fails on another. If WM_DESTROY
// came first, window_ is null and nothing is left to do. Otherwise the cleared user data keeps
// WM_DESTROY from handle_message(), so hooks_.gone is not called from here.
FrameWindow::~FrameWindow() {
  if (window_ == nullptr) return;
  HWND window = std::exchange(window_, nullptr);
  // The page goes first, while its parent is still there; then no message reaches this object.
  host_.reset();
  SetWindowLongPtrW(window, GWLP_USERDATA, 0);
  DestroyWindow(window);
}

template <class Work>
std::expected<void, Error> FrameWindow::on_window(Work work) {
  return loop_.run([&]() -> std::expected<void, Error> {
    // Tested inside the loop's call, where WM_DESTROY clears window_ too; a test made before the
    // hand-over could be out of date when the work runs.
    if (window_ == nullptr) return std::unexpected(Error{"the window is gone"});
    return work(window_);
  });
}

std::expected<void, Error> FrameWindow::show() {
  return on_window([](HWND window) -> std::expected<void, Error> {
    // SW_SHOW would leave a minimized window minimized.
    ShowWindow(window, IsIconic(window) ? SW_RESTORE : SW_SHOW);
    return {};
  });
}

std::expected<void, Error> FrameWindow::hide() {
  return on_window([](HWND window) -> std::expected<void, Error> {
    ShowWindow(window, SW_HIDE);
    return {};
  });
}

std::expected<void, Error> FrameWindow::focus() {
  return on_window([](HWND window) -> std::expected<void, Error> {
    if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
    // Windows may refuse the foreground to a program the user is not using; it then flashes the
    // window's taskbar button instead, which is the platform's way.
    SetForegroundWindow(window);
    return {};
  });
}

std::expected<void, Error> FrameWindow::navigate(std::string_view url) {
  return on_window([&](HWND) -> std::expected<void, Error> {
    if (!host_) return std::unexpected(Error{"the window has no page"});
    host_->navigate(url);
    return {};
  });
}

// Turns a page size in logical pixels into the whole window's size in physical ones: at 144 DPI a
// width of 800 becomes 1200, plus the borders. The adjusted rectangle starts at negative
// coordinates, hence the subtractions.
SIZE FrameWindow::outer_size(int width, int height) const {
  const UINT dpi = window_ != nullptr ? GetDpiForWindow(window_) : GetDpiForSystem();
  RECT outer{0, 0, MulDiv(width, static_cast<int>(dpi), kLogicalDpi),
             MulDiv(height, static_cast<int>(dpi), kLogicalDpi)};
  AdjustWindowRectExForDpi(&outer, kStyle, FALSE, kExStyle, dpi);
  return {outer.right - outer.left, outer.bottom - outer.top};
}

LRESULT CALLBACK FrameWindow::dispatch(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* made =
        static_cast<FrameWindow*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    made->window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(made));
  }
  auto* frame = reinterpret_cast<FrameWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  // Some messages, WM_GETMINMAXINFO among them, arrive before WM_NCCREATE, and others after
  // WM_DESTROY has cleared the pointer; they get the default handling.
  if (frame == nullptr) return DefWindowProcW(window, message, wparam, lparam);
  // Nothing may unwind into Windows.
  return platform::common::from_c(LRESULT{0},
                                  [&] { return frame->handle_message(message, wparam, lparam); });
}

LRESULT FrameWindow::handle_message(UINT message, WPARAM wparam, LPARAM lparam) {
  // A copy, because window_ may become null while a message is handled, and the calls below still
  // need the handle.
  HWND window = window_;
  switch (message) {
    case WM_GETMINMAXINFO: {
      auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
      // Unless both minimums are positive, the limits Windows filled in stand.
      if (min_width_ > 0 && min_height_ > 0) {
        const SIZE least = outer_size(min_width_, min_height_);
        limits->ptMinTrackSize = {least.cx, least.cy};
      }
      return 0;
    }
    case WM_DPICHANGED: {
      // Windows suggests a rectangle already scaled for the new DPI. Applying it brings a WM_SIZE,
      // through which the page gets its new bounds.
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(window, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left, suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_SIZE:
      if (host_) {
        // A minimized window has no useful client area, so the page is hidden and keeps its last
        // bounds.
        if (wparam == SIZE_MINIMIZED) {
          host_->set_visible(false);
        } else {
          RECT client{};
          GetClientRect(window, &client);
          host_->set_bounds(client);
          // WM_SIZE also reaches a hidden window, whose page must not be turned visible by it.
          if (IsWindowVisible(window)) host_->set_visible(true);
        }
      }
      return 0;
    case WM_MOVE:
      if (host_) host_->parent_moved();
      return 0;
    case WM_SHOWWINDOW:
      if (host_) host_->set_visible(wparam != FALSE);
      break;
    case WM_ACTIVATE: {
      // Default handling goes first because it puts the keyboard focus on this window; only then
      // can the focus move on into the page.
      const LRESULT result = DefWindowProcW(window, message, wparam, lparam);
      if (LOWORD(wparam) != WA_INACTIVE && host_) host_->move_focus();
      return result;
    }
    case WM_SETFOCUS:
      if (host_) host_->move_focus();
      return 0;
    case WM_CLOSE:
      // The core decides: a close it keeps is no close at all.
      if (hooks_.close_requested && hooks_.close_requested(*this)) return 0;
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      // The page is dropped while its parent window still exists. When gone() runs, window_ is
      // already null, so on_window() refuses further requests and the destructor will not destroy
      // the window a second time.
      host_.reset();
      window_ = nullptr;
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      if (hooks_.gone) hooks_.gone();
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace morvane::backends::win32
