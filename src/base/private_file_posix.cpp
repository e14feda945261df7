/*
 * Tries the candidate locations in order until one lets a new folder be made, then writes the file
 * inside it and returns its path. Only a failure to make the folder moves on to the next location.
 * Once a folder exists, a failed write removes file and folder and ends the call.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/private_file.hpp"
#include "base/write_all_posix.hpp"

namespace morvane::base {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> temporary_locations() {
  std::vector<fs::path> found;
  for (const char* variable : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
    const char* value = std::getenv(variable);
    // A relative value would depend on the current directory, so it is skipped, as is an empty
    // one.
    if (value != nullptr && value[0] == '/') found.emplace_back(value);
  }
  found.emplace_back("/tmp");
  return found;
}

}  // namespace

std::expected<fs::path, PrivateFileError> write_private_file(std::string_view name,
                                                             std::span<const std::uint8_t> bytes,
                                                             bool executable) {
  // The name must stay a single component: remove_private_file takes the file's parent for the
  // folder to delete.
  if (name.empty() || name.find('/') != std::string_view::npos || name == "." || name == "..") {
    return std::unexpected(PrivateFileError::kWrite);
  }
  for (const auto& location : temporary_locations()) {
    std::string pattern = (location / "morvane-XXXXXX").string();
    // mkdtemp makes the folder 0700 and never reuses one that exists.
    if (::mkdtemp(pattern.data()) == nullptr) continue;
    const fs::path file = fs::path(pattern) / std::string(name);
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                          executable ? 0700 : 0600);
    bool written = fd >= 0 && posix::write_all(
                                  fd, {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
    // A program cannot be started while a writer still holds its file open.
    if (fd >= 0 && ::close(fd) != 0) written = false;
    if (written) return file;
    // Also covers a failed open: the missing file is ignored and the empty folder still goes.
    remove_private_file(file);
    return std::unexpected(PrivateFileError::kWrite);
  }
  return std::unexpected(PrivateFileError::kNoFolder);
}

}  // namespace morvane::base
