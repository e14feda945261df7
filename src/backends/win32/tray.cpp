#include "backends/win32/tray.hpp"

#include <commctrl.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "backends/win32/win32_text.hpp"

namespace morvane::backends::win32 {

using platform::Error;
using SteadyClock = std::chrono::steady_clock;

namespace {

constexpr UINT kIconId = 1;

NOTIFYICONDATAW icon_data(HWND window) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = window;
  data.uID = kIconId;
  return data;
}

// Copies as much of `text` as fits, always terminated.
template <std::size_t N>
void put(wchar_t (&field)[N], std::wstring_view wide) {
  const std::size_t length = std::min(wide.size(), N - 1);
  std::copy_n(wide.begin(), length, field);
  field[length] = L'\0';
}

// What Explorer broadcasts to every top-level window once it has made the taskbar, at sign-in
// and after it restarted; an icon added before is gone by then.
UINT taskbar_created_message() {
  static const UINT message = RegisterWindowMessageW(L"TaskbarCreated");
  return message;
}

using ScaleDown = HRESULT(WINAPI*)(HINSTANCE, PCWSTR, int, int, HICON*);

// Common controls 6 scale a larger image down, which looks better than LoadImageW's stretch of
// the nearest; a process without them (no manifest asks for them) has only the latter.
ScaleDown scale_down() {
  static const ScaleDown found = [] {
    HMODULE controls = LoadLibraryW(L"comctl32.dll");
    if (controls == nullptr) return ScaleDown{nullptr};
    return reinterpret_cast<ScaleDown>(
        reinterpret_cast<void*>(GetProcAddress(controls, "LoadIconWithScaleDown")));
  }();
  return found;
}

HICON load_icon(int width, int height) {
  HINSTANCE module = GetModuleHandleW(nullptr);
  if (const ScaleDown load = scale_down()) {
    HICON icon = nullptr;
    if (SUCCEEDED(load(module, MAKEINTRESOURCEW(kAppIconId), width, height, &icon))) return icon;
  }
  return static_cast<HICON>(
      LoadImageW(module, MAKEINTRESOURCEW(kAppIconId), IMAGE_ICON, width, height, 0));
}

}  // namespace

HICON app_icon(int width, int height) {
  static std::mutex mutex;
  static std::map<std::pair<int, int>, HICON> made;
  std::lock_guard lock(mutex);
  auto& icon = made[{width, height}];
  if (icon == nullptr) icon = load_icon(width, height);
  return icon;
}

HICON app_icon_for_metrics(int width_metric, int height_metric) {
  int width = GetSystemMetrics(width_metric);
  int height = GetSystemMetrics(height_metric);
  // A system that reports no size gets the classic one.
  if (width <= 0 || height <= 0) width = height = 32;
  return app_icon(width, height);
}

NotifyIconTray::NotifyIconTray(UiLoop& loop, NotifyIconSettings settings)
    : loop_(loop), settings_(std::move(settings)) {
  if (!settings_.shell) {
    settings_.shell = [](DWORD message, NOTIFYICONDATAW& data) {
      return Shell_NotifyIconW(message, &data) != FALSE;
    };
  }
}

NotifyIconTray::~NotifyIconTray() {
  static_cast<void>(loop_.run([this]() -> std::expected<void, Error> {
    loop_.cancel(retry_timer_);
    loop_.on_message(kTrayMessage, nullptr);
    if (const UINT created = taskbar_created_message(); created != 0) {
      loop_.on_message(created, nullptr);
    }
    if (made_) {
      auto data = icon_data(loop_.window());
      static_cast<void>(call(NIM_DELETE, data));
    }
    return {};
  }));
}

bool NotifyIconTray::call(DWORD message, NOTIFYICONDATAW& data) const {
  return settings_.shell(message, data);
}

NOTIFYICONDATAW NotifyIconTray::full_data() const {
  auto data = icon_data(loop_.window());
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  data.uCallbackMessage = kTrayMessage;
  data.hIcon = image_;
  put(data.szTip, tooltip_);
  return data;
}

std::expected<void, Error> NotifyIconTray::create_icon(std::string_view tooltip,
                                                       platform::Menu menu,
                                                       platform::MenuHandler on_item) {
  if (auto started = loop_.started(); !started) return started;
  return loop_.run([&]() -> std::expected<void, Error> {
    if (made_) return std::unexpected(Error{"the tray has its icon already"});
    menu_ = std::move(menu);
    on_item_ = std::move(on_item);
    image_ = app_icon_for_metrics(SM_CXSMICON, SM_CYSMICON);
    if (image_ == nullptr) image_ = LoadIconW(nullptr, IDI_APPLICATION);
    tooltip_ = widen(tooltip);
    loop_.on_message(kTrayMessage, [this](WPARAM, LPARAM event) {
      const auto what = LOWORD(event);
      if (what == WM_LBUTTONUP || what == WM_RBUTTONUP || what == WM_CONTEXTMENU) open_menu();
      if (what == NIN_BALLOONUSERCLICK && settings_.on_balloon_click) settings_.on_balloon_click();
    });
    const UINT created = taskbar_created_message();
    if (created != 0) {
      // An elevated program hears Explorer's broadcast only when it lets it in.
      ChangeWindowMessageFilterEx(loop_.window(), created, MSGFLT_ALLOW, nullptr);
      loop_.on_message(created, [this](WPARAM, LPARAM) { on_taskbar_created(); });
    }
    made_ = true;
    if (add_icon()) return {};
    if (settings_.patience > std::chrono::milliseconds::zero()) {
      keep_trying(SteadyClock::now() + settings_.patience, /*at_start=*/true);
      if (retry_timer_ != 0) return {};
    }
    made_ = false;
    return std::unexpected(Error{"tray icon could not be created"});
  });
}

bool NotifyIconTray::add_icon() {
  loop_.assert_loop_thread();
  auto data = full_data();
  // A modify that succeeds means the shell kept the icon (a broadcast with no restart behind it).
  const bool there = call(NIM_ADD, data) || call(NIM_MODIFY, data);
  shown_ = there;
  return there;
}

void NotifyIconTray::keep_trying(SteadyClock::time_point deadline, bool at_start) {
  retry_timer_ = loop_.after(settings_.pause, [this, deadline, at_start] {
    retry_timer_ = 0;
    if (shown_ || add_icon()) return;
    if (SteadyClock::now() < deadline) return keep_trying(deadline, at_start);
    // Once the program runs, nothing is fatal: the next TaskbarCreated brings the icon back.
    if (at_start && settings_.on_gave_up) {
      settings_.on_gave_up(Error{"tray icon could not be created"});
    }
  });
}

void NotifyIconTray::on_taskbar_created() {
  if (add_icon() || retry_timer_ != 0) return;
  keep_trying(SteadyClock::now() + settings_.patience, /*at_start=*/false);
}

void NotifyIconTray::open_menu() {
  loop_.assert_loop_thread();
  HMENU popup = CreatePopupMenu();
  if (popup == nullptr) return;
  for (std::size_t i = 0; i < menu_.items.size(); ++i) {
    const auto& spec = menu_.items[i].spec;
    const UINT flags = MF_STRING | (spec.enabled ? 0U : MF_GRAYED);
    AppendMenuW(popup, flags, i + 1, widen(spec.text).c_str());
  }
  POINT at{};
  GetCursorPos(&at);
  // Without the foreground the menu would not close when the user clicks elsewhere.
  SetForegroundWindow(loop_.window());
  const auto chosen =
      static_cast<UINT>(TrackPopupMenu(popup, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, at.x,
                                       at.y, 0, loop_.window(), nullptr));
  DestroyMenu(popup);
  if (chosen >= 1 && chosen <= menu_.items.size() && on_item_) {
    on_item_(menu_.items[chosen - 1].spec.id);
  }
}

std::expected<void, Error> NotifyIconTray::show_balloon(std::string_view title,
                                                        std::string_view body) {
  if (auto started = loop_.started(); !started) return started;
  // The shell takes the request from any thread: it names the icon by window and id only.
  if (!made_.load()) return std::unexpected(Error{"no tray icon to show it from"});
  const std::wstring wide_title = widen(title);
  const std::wstring wide_body = widen(body);
  const auto with_balloon = [&](NOTIFYICONDATAW data) {
    data.uFlags |= NIF_INFO;
    data.dwInfoFlags = NIIF_INFO;
    put(data.szInfoTitle, wide_title);
    put(data.szInfo, wide_body);
    return data;
  };
  auto balloon = with_balloon(icon_data(loop_.window()));
  if (call(NIM_MODIFY, balloon)) return {};
  // The shell has no such icon: Explorer restarted, and its announcement has not reached the loop
  // yet, or never will. The icon comes back with the balloon; should the loop have added it
  // meanwhile, the second modify finds it.
  auto whole = with_balloon(full_data());
  if (call(NIM_ADD, whole) || call(NIM_MODIFY, balloon)) {
    shown_ = true;
    return {};
  }
  shown_ = false;
  return std::unexpected(Error{"notification not shown"});
}

}  // namespace morvane::backends::win32
