#include "platform/common/spelling.hpp"

#include <algorithm>

namespace morvane::platform::common {

std::vector<std::string> spelling_languages(std::span<const std::string_view> locale_names) {
  std::vector<std::string> languages;
  for (std::string_view name : locale_names) {
    name = name.substr(0, name.find_first_of(".@"));
    if (name.empty() || name == "C" || name == "POSIX") continue;
    const bool plain = std::ranges::all_of(
        name, [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; });
    if (!plain) continue;
    if (std::ranges::find(languages, name) == languages.end()) languages.emplace_back(name);
  }
  return languages;
}

}  // namespace morvane::platform::common
