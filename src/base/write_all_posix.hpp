// Writing a whole buffer to a file descriptor, for base's POSIX files only.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string_view>

namespace morvane::base::posix {

// Writes all of `bytes`, carrying on after an interruption or a short write. False on any other
// failure, and on a write that takes nothing (which would otherwise never end).
[[nodiscard]] inline bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace morvane::base::posix
