/*
 * Splits the text at each '+', reads the parts before the last as modifiers, matched exactly and
 * with case, and takes the last as the key.
 */
#include "platform/common/shortcut_keys.hpp"

#include <vector>

namespace morvane::platform::common {

std::optional<ShortcutKeys> parse_shortcut(std::string_view shortcut) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const auto plus = shortcut.find('+', start);
    // "Ctrl+Shift+D" gives three parts; even empty text gives one, so parts.back() below is valid.
    parts.push_back(shortcut.substr(start, plus == std::string_view::npos ? plus : plus - start));
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  ShortcutKeys keys;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    if (parts[i] == "Ctrl" || parts[i] == "Control") {
      keys.ctrl = true;
    } else if (parts[i] == "Shift") {
      keys.shift = true;
    } else if (parts[i] == "Alt") {
      keys.alt = true;
    } else {
      return std::nullopt;
    }
  }
  // "Ctrl+" ends in an empty part.
  if (parts.back().empty()) return std::nullopt;
  keys.key = std::string(parts.back());
  return keys;
}

}  // namespace morvane::platform::common
