/*
 * Translates a shortcut into keybinder's notation, grabs it on the event-loop thread and passes
 * presses to the handler. initialise must come first, since it sets up keybinder and stores that
 * handler.
 */
#include "backends/gtk/shortcut.hpp"

#include <gtk/gtk.h>
#include <keybinder.h>

#include "backends/gtk/ui_thread.hpp"
#include "platform/common/shortcut_keys.hpp"

namespace morvane::backends::gtk {

void KeybinderShortcut::initialise(Handler handler) {
  assert_ui_thread();
  handler_ = std::move(handler);
  keybinder_init();
  // With cooked accelerators Shift counts as used up by the key's shifted form, so no press
  // would ever match a binding that names <Shift>.
  keybinder_set_use_cooked_accelerators(FALSE);
}

std::string KeybinderShortcut::to_accelerator(std::string_view shortcut) {
  const auto keys = platform::common::parse_shortcut(shortcut);
  // Empty stands for unreadable, which register_shortcut turns into an error before anything is
  // bound.
  if (!keys) return {};
  std::string accelerator;
  // Modifiers come out in this fixed order: ctrl and alt with key K give "<Ctrl><Alt>K".
  if (keys->ctrl) accelerator += "<Ctrl>";
  if (keys->shift) accelerator += "<Shift>";
  if (keys->alt) accelerator += "<Alt>";
  return accelerator + keys->key;
}

std::expected<void, platform::Error> KeybinderShortcut::register_shortcut(
    std::string_view shortcut) {
  const auto accelerator = to_accelerator(shortcut);
  if (accelerator.empty()) return std::unexpected(platform::Error{"shortcut cannot be read"});
  // Kept as the caller spelt it, because the handler is given this text, not the accelerator; set
  // before binding so a press finds it.
  registered_ = std::string(shortcut);
  const bool bound = run_on_ui([&] {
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

}  // namespace morvane::backends::gtk
