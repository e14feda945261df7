// What every updater transport refuses before it connects, whichever HTTP client it drives.
#pragma once

#include <optional>
#include <string>

#include "platform/error.hpp"
#include "platform/services.hpp"

namespace morvane::platform {

// A scheme other than https, or an Accept value that would end its header line and start
// another. Nothing is resolved or connected for either.
[[nodiscard]] inline std::optional<Error> refused_before_connecting(const HttpRequest& request) {
  if (!request.url.starts_with("https://")) {
    return Error{"only https is fetched", ErrorKind::kRefused};
  }
  if (request.accept.find_first_of("\r\n") != std::string::npos) {
    return Error{"the Accept value spans lines"};
  }
  return std::nullopt;
}

}  // namespace morvane::platform
