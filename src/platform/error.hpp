// The error a platform operation reports. Commands never show it to a page: each command maps a
// failure to its own fixed message, so only start-up failures ever print this text. The kind lets
// a caller tell, say, a missing entry from a failure without reading the text.
#pragma once

#include <string>

namespace morvane::platform {

enum class ErrorKind {
  kFailed,        // anything not told apart below
  kNotFound,      // the file, entry, key or value does not exist
  kAccessDenied,  // the system refused the operation to this user
  kTimedOut,      // no answer in the time allowed
  kRefused,       // the peer or service declined (a connection refused, a key already held)
};

struct Error {
  std::string message;
  ErrorKind kind = ErrorKind::kFailed;
};

}  // namespace morvane::platform
