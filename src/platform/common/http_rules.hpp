// The updater transport's rules that do not depend on the HTTP library carrying them out.
#pragma once

#include <string_view>

namespace morvane::common {

// Only https is fetched; anything else is refused before a connection is made.
[[nodiscard]] constexpr bool is_https_url(std::string_view url) {
  return url.starts_with("https://");
}

// Only such an answer's body is read.
[[nodiscard]] constexpr bool is_success_status(long status) {
  return status >= 200 && status <= 299;
}

}  // namespace morvane::common
