// The system-wide shortcut, through keybinder (an X11 key grab).
#pragma once

#include <functional>
#include <string>

#include "platform/services.hpp"

namespace morvane::backends::gtk {

class KeybinderShortcut final : public platform::GlobalShortcut {
 public:
  using Handler = std::function<void(std::string_view shortcut, platform::ShortcutState)>;
  // Call once on the event-loop thread.
  void initialise(Handler handler);
  [[nodiscard]] std::expected<void, platform::Error> register_shortcut(
      std::string_view shortcut) override;

  // "Ctrl+Shift+D" in keybinder's notation, "<Ctrl><Shift>D"; empty when it cannot be read.
  [[nodiscard]] static std::string to_accelerator(std::string_view shortcut);

 private:
  Handler handler_;
  std::string registered_;
};

}  // namespace morvane::backends::gtk
