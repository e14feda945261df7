#include "backends/posix/private_folder.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace morvane::backends::posix {
namespace {

constexpr mode_t kOwnerOnly = 0700;

bool make_private(const std::filesystem::path& folder) {
  if (folder.empty() || !folder.is_absolute()) return false;
  std::error_code ignored;
  std::filesystem::create_directories(folder.parent_path(), ignored);
  if (::mkdir(folder.c_str(), kOwnerOnly) != 0 && errno != EEXIST) return false;
  // Opened without following a link, then judged by what was opened, so nothing can be swapped
  // in between the check and the use.
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  bool usable = ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
  // Our own folder left open to others (made by hand, or under another umask) is narrowed.
  if (usable && (info.st_mode & 077) != 0) usable = ::fchmod(fd, kOwnerOnly) == 0;
  ::close(fd);
  return usable;
}

}  // namespace

std::expected<std::filesystem::path, platform::Error> private_folder(
    std::span<const std::filesystem::path> candidates) {
  for (const auto& candidate : candidates) {
    if (make_private(candidate)) return candidate;
  }
  return std::unexpected(
      platform::Error{"no private folder could be made", platform::ErrorKind::kNotFound});
}

}  // namespace morvane::backends::posix
