// The error a platform operation reports. Commands never show it to a page: each command maps a
// failure to its own fixed message, so only start-up failures ever print this text.
#pragma once

#include <string>

namespace morvane::platform {

struct Error {
  std::string message;
};

}  // namespace morvane::platform
