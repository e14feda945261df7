#include "backends/win32/tray.hpp"

#include <windows.h>
// After windows.h.
#include <shellapi.h>

#include <algorithm>
#include <string>

#include "backends/win32/win32_text.hpp"

namespace morvane::backends::win32 {

using platform::Error;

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
void put(wchar_t (&field)[N], std::string_view text) {
  const std::wstring wide = widen(text);
  const std::size_t length = std::min(wide.size(), N - 1);
  std::copy_n(wide.begin(), length, field);
  field[length] = L'\0';
}

}  // namespace

HICON app_icon(int width_metric, int height_metric) {
  int width = GetSystemMetrics(width_metric);
  int height = GetSystemMetrics(height_metric);
  // A system that reports no size gets the classic one.
  if (width <= 0 || height <= 0) width = height = 32;
  // Shared: the system keeps one copy per size, and nothing has to free it.
  return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kAppIconId),
                                       IMAGE_ICON, width, height, LR_SHARED));
}

NotifyIconTray::~NotifyIconTray() {
  static_cast<void>(loop_.run([this]() -> std::expected<void, Error> {
    if (shown_) {
      auto data = icon_data(loop_.window());
      Shell_NotifyIconW(NIM_DELETE, &data);
    }
    return {};
  }));
}

std::expected<void, Error> NotifyIconTray::create_icon(std::string_view tooltip,
                                                       platform::Menu menu,
                                                       platform::MenuHandler on_item) {
  if (auto started = loop_.started(); !started) return started;
  return loop_.run([&]() -> std::expected<void, Error> {
    menu_ = std::move(menu);
    on_item_ = std::move(on_item);
    auto data = icon_data(loop_.window());
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = kTrayMessage;
    data.hIcon = app_icon(SM_CXSMICON, SM_CYSMICON);
    if (data.hIcon == nullptr) data.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    put(data.szTip, tooltip);
    if (!Shell_NotifyIconW(NIM_ADD, &data)) {
      return std::unexpected(Error{"tray icon could not be created"});
    }
    shown_ = true;
    loop_.on_message(kTrayMessage, [this](WPARAM, LPARAM event) {
      const auto what = LOWORD(event);
      if (what == WM_LBUTTONUP || what == WM_RBUTTONUP || what == WM_CONTEXTMENU) open_menu();
    });
    return {};
  });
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
  if (!shown_.load()) return std::unexpected(Error{"no tray icon to show it from"});
  auto data = icon_data(loop_.window());
  data.uFlags = NIF_INFO;
  data.dwInfoFlags = NIIF_INFO;
  put(data.szInfoTitle, title);
  put(data.szInfo, body);
  if (!Shell_NotifyIconW(NIM_MODIFY, &data)) {
    return std::unexpected(Error{"notification not shown"});
  }
  return {};
}

}  // namespace morvane::backends::win32
