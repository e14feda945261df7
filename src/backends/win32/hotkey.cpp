#include "backends/win32/hotkey.hpp"

#include <charconv>

#include "backends/win32/win32_text.hpp"
#include "platform/common/shortcut_keys.hpp"

namespace morvane::backends::win32 {

using platform::Error;

namespace {

constexpr int kHotKeyId = 1;

std::optional<UINT> virtual_key(std::string_view key) {
  if (key.size() == 1) {
    const char c = key.front();
    if (c >= 'a' && c <= 'z') return static_cast<UINT>(c - 'a' + 'A');
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return static_cast<UINT>(c);
    return std::nullopt;
  }
  if (key.size() >= 2 && key.front() == 'F') {
    unsigned number = 0;
    const auto digits = key.substr(1);
    const auto [end, failed] =
        std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (failed == std::errc{} && end == digits.data() + digits.size() && number >= 1 &&
        number <= 24) {
      return static_cast<UINT>(VK_F1 + number - 1);
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<HotKey> hot_key_for(std::string_view shortcut) {
  const auto keys = platform::common::parse_shortcut(shortcut);
  if (!keys) return std::nullopt;
  const auto key = virtual_key(keys->key);
  if (!key) return std::nullopt;
  UINT modifiers = MOD_NOREPEAT;
  if (keys->ctrl) modifiers |= MOD_CONTROL;
  if (keys->shift) modifiers |= MOD_SHIFT;
  if (keys->alt) modifiers |= MOD_ALT;
  return HotKey{modifiers, *key};
}

HotKeyShortcut::HotKeyShortcut(UiLoop& loop, Handler handler)
    : loop_(loop), handler_(std::move(handler)) {}

HotKeyShortcut::~HotKeyShortcut() {
  static_cast<void>(loop_.run([this]() -> std::expected<void, Error> {
    if (held_) UnregisterHotKey(loop_.window(), kHotKeyId);
    return {};
  }));
}

std::expected<void, Error> HotKeyShortcut::register_shortcut(std::string_view shortcut) {
  const auto hot_key = hot_key_for(shortcut);
  if (!hot_key) return std::unexpected(Error{"shortcut cannot be read"});
  if (auto started = loop_.started(); !started) return started;
  return loop_.run([&]() -> std::expected<void, Error> {
    if (held_) UnregisterHotKey(loop_.window(), kHotKeyId);
    held_ = RegisterHotKey(loop_.window(), kHotKeyId, hot_key->modifiers, hot_key->key) != FALSE;
    if (!held_) {
      auto error = system_error("key combination held by another program", GetLastError());
      error.kind = platform::ErrorKind::kRefused;
      return std::unexpected(error);
    }
    registered_ = std::string(shortcut);
    loop_.on_message(WM_HOTKEY, [this](WPARAM id, LPARAM) {
      if (static_cast<int>(id) == kHotKeyId && handler_) {
        handler_(registered_, platform::ShortcutState::kPressed);
      }
    });
    return {};
  });
}

}  // namespace morvane::backends::win32
