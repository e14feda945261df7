/*
 * Binds a global key combination through Keybinder and reports its presses to one handler.
 * initialise() has to come first, on the event-loop thread, as it stores the handler and sets the
 * library up. register_shortcut() then translates the text into GTK's accelerator form, binds it
 * on that thread and keeps the original text, which is what the handler receives.
 */
#include "platform/gtk/shortcut.hpp"

#include <gtk/gtk.h>
#include <keybinder.h>

#include <vector>

#include "platform/gtk/ui_thread.hpp"

namespace morvane::gtk {

void KeybinderShortcut::initialise(Handler handler) {
  assert_ui_thread();
  handler_ = std::move(handler);
  keybinder_init();
  // With cooked accelerators Shift counts as used up by the key's shifted form, so no press
  // would ever match a binding that names <Shift>.
  keybinder_set_use_cooked_accelerators(FALSE);
}

// "Ctrl+Shift+K" becomes "<Ctrl><Shift>K". Modifier names are matched exactly, so "ctrl+K" yields
// the empty string, which stands for unreadable. The key name itself is passed on unchecked.
std::string KeybinderShortcut::to_accelerator(std::string_view shortcut) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const auto plus = shortcut.find('+', start);
    // With no further '+', the count is npos and substr() takes the rest; even an empty shortcut
    // therefore gives one part, and back() below always has an element.
    parts.push_back(shortcut.substr(start, plus == std::string_view::npos ? plus : plus - start));
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  std::string accelerator;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    if (parts[i] == "Ctrl" || parts[i] == "Control") {
      accelerator += "<Ctrl>";
    } else if (parts[i] == "Shift") {
      accelerator += "<Shift>";
    } else if (parts[i] == "Alt") {
      accelerator += "<Alt>";
    } else {
      return {};
    }
  }
  // "Ctrl+" ends in an empty part: modifiers without a key are refused.
  if (parts.back().empty()) return {};
  return accelerator + std::string(parts.back());
}

std::expected<void, platform::Error> KeybinderShortcut::register_shortcut(
    std::string_view shortcut) {
  const auto accelerator = to_accelerator(shortcut);
  if (accelerator.empty()) return std::unexpected(platform::Error{"shortcut cannot be read"});
  registered_ = std::string(shortcut);
  const bool bound = run_on_ui([&] {
    // Keybinder keeps `this` as plain user data, so this object must stay at its address while the
    // binding exists.
    return keybinder_bind(
               accelerator.c_str(),
               +[](const char*, void* self) {
                 auto* owner = static_cast<KeybinderShortcut*>(self);
                 // The grab reports presses only.
                 if (owner->handler_) {
                   from_c([owner] {
                     owner->handler_(owner->registered_, platform::ShortcutState::kPressed);
                   });
                 }
               },
               this) != 0;
  });
  if (!bound) return std::unexpected(platform::Error{"key combination held by another program"});
  return {};
}

}  // namespace morvane::gtk
