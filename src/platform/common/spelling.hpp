// Which languages the web view checks spelling in.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::platform::common {

// The languages to check spelling in, from the user's locale names in order of preference
// (g_get_language_names' form: "de_DE.UTF-8", "de_DE", "de", "C"): each name without its
// encoding or modifier, once, in that order; none for C and POSIX. Threads: any.
[[nodiscard]] std::vector<std::string> spelling_languages(
    std::span<const std::string_view> locale_names);

}  // namespace morvane::platform::common
