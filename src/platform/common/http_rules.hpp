// The updater transport's rules that do not depend on the HTTP library carrying them out.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/error.hpp"
#include "platform/services.hpp"

namespace morvane::common {

// Only https is fetched; anything else is refused before a connection is made.
[[nodiscard]] constexpr bool is_https_url(std::string_view url) {
  return url.starts_with("https://");
}

// Only such an answer's body is read.
[[nodiscard]] constexpr bool is_success_status(long status) {
  return status >= 200 && status <= 299;
}

// What every transport refuses before it connects: a scheme other than https, or an Accept value
// that would end its header line and start another. Nothing is resolved or connected for either.
[[nodiscard]] inline std::optional<platform::Error> refused_before_connecting(
    const platform::HttpRequest& request) {
  if (!is_https_url(request.url)) {
    return platform::Error{"only https is fetched", platform::ErrorKind::kRefused};
  }
  if (request.accept.find_first_of("\r\n") != std::string::npos) {
    return platform::Error{"the Accept value spans lines"};
  }
  return std::nullopt;
}

}  // namespace morvane::common
