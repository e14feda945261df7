// A shortcut string such as "Ctrl+Shift+D": modifiers joined by '+', then the key. Each backend
// turns the result into its own notation.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace morvane::platform::common {

struct ShortcutKeys {
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  std::string key;  // as written, never empty
  bool operator==(const ShortcutKeys&) const = default;
};

// Modifiers are "Ctrl" (or "Control"), "Shift" and "Alt"; nothing when anything else stands
// before the key or the key is missing. Threads: any.
[[nodiscard]] std::optional<ShortcutKeys> parse_shortcut(std::string_view shortcut);

}  // namespace morvane::platform::common
