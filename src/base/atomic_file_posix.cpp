#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "base/atomic_file.hpp"
#include "base/replace_leftovers.hpp"
#include "base/write_all_posix.hpp"

namespace morvane::base {
namespace {

namespace fs = std::filesystem;

// The kernel's own limit for the links of one path lookup; a longer chain is taken for a loop.
constexpr int kMaxLinkHops = 40;
// A new file is the user's own settings, readable like any other of their files.
constexpr mode_t kNewFileMode = 0644;

// The file that the links at `path` itself finally name (links in its folders are the system's
// business). A dangling link names the file to create.
std::expected<fs::path, FileWriteError> final_target(fs::path path) {
  for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
      if (errno == ENOENT) return path;
      return std::unexpected(FileWriteError::kWrite);
    }
    if (!S_ISLNK(status.st_mode)) return path;
    std::error_code ec;
    const auto next = fs::read_symlink(path, ec);
    if (ec) return std::unexpected(FileWriteError::kWrite);
    // A relative link is relative to the folder holding it.
    path = next.is_absolute() ? next : path.parent_path() / next;
  }
  return std::unexpected(FileWriteError::kNotRegular);
}

void sync_folder(const fs::path& folder) {
  // Makes the rename itself durable; a failure here leaves a complete file either way.
  if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

}  // namespace

std::expected<void, FileWriteError> replace_file(const fs::path& path, std::string_view content) {
  if (!replace::make_parent_folders(path)) return std::unexpected(FileWriteError::kCreateFolder);

  // Writing beside the link's target and renaming there keeps the link and replaces what it
  // names, as writing through the link would.
  const auto target = final_target(path);
  if (!target) return std::unexpected(target.error());
  const fs::path folder = replace::folder_of(*target);
  const std::string temp_prefix = replace::temp_prefix(*target);

  mode_t mode = kNewFileMode;
  struct stat existing {};
  if (::lstat(target->c_str(), &existing) == 0) {
    if (!S_ISREG(existing.st_mode)) return std::unexpected(FileWriteError::kNotRegular);
    // Tested on the bits, not with access(): the superuser may write anything, yet a file its
    // owner made unwritable is still one the user asked not to have changed.
    if ((existing.st_mode & S_IWUSR) == 0) return std::unexpected(FileWriteError::kReadOnly);
    // Permission bits only: set-id bits on a file this process now owns would grant more than the
    // user did.
    mode = existing.st_mode & 0777;
  } else if (errno != ENOENT) {
    return std::unexpected(FileWriteError::kWrite);
  }

  replace::remove_leftovers(folder, temp_prefix);
  std::string temp = (folder / temp_prefix).string() + std::string(replace::kTempSuffixLength, 'X');
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return std::unexpected(FileWriteError::kWrite);
  // mkstemp makes the file 0600 whatever the file it replaces allowed.
  const bool written = ::fchmod(fd, mode) == 0 && posix::write_all(fd, content) && ::fsync(fd) == 0;
  const bool closed = ::close(fd) == 0;
  if (!written || !closed || ::rename(temp.c_str(), target->c_str()) != 0) {
    ::unlink(temp.c_str());
    return std::unexpected(FileWriteError::kWrite);
  }
  sync_folder(folder);
  return {};
}

}  // namespace morvane::base
