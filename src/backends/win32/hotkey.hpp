// The system-wide shortcut, as a Windows hot key of the services' window.
#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>

#include "backends/win32/ui_loop.hpp"
#include "platform/services.hpp"

namespace morvane::backends::win32 {

struct HotKey {
  UINT modifiers = 0;  // MOD_CONTROL, MOD_SHIFT, MOD_ALT, and MOD_NOREPEAT always
  UINT key = 0;        // a virtual-key code
  bool operator==(const HotKey&) const = default;
};

// "Ctrl+Shift+D" as RegisterHotKey takes it. Keys are a letter, a digit or F1 to F24; nothing for
// anything else. A held key repeats nothing: one press, one event. Threads: any.
[[nodiscard]] std::optional<HotKey> hot_key_for(std::string_view shortcut);

class HotKeyShortcut final : public platform::GlobalShortcut {
 public:
  using Handler = std::function<void(std::string_view shortcut, platform::ShortcutState)>;
  // `handler` is called on the loop's thread, with kPressed: Windows reports no release.
  HotKeyShortcut(UiLoop& loop, Handler handler);
  ~HotKeyShortcut() override;
  HotKeyShortcut(const HotKeyShortcut&) = delete;
  HotKeyShortcut& operator=(const HotKeyShortcut&) = delete;

  // kRefused when another program holds the combination. Threads: any; waits for the loop.
  [[nodiscard]] std::expected<void, platform::Error> register_shortcut(
      std::string_view shortcut) override;

 private:
  UiLoop& loop_;
  Handler handler_;
  std::string registered_;  // the loop's thread only
  bool held_ = false;       // the loop's thread only
};

}  // namespace morvane::backends::win32
