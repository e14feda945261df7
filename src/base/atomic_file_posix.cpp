#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "base/atomic_file.hpp"
#include "base/write_all_posix.hpp"

namespace morvane::base {
namespace {

namespace fs = std::filesystem;

// The kernel's own limit for the links of one path lookup; a longer chain is taken for a loop.
constexpr int kMaxLinkHops = 40;
// mkstemp's replacement for the six X of the name pattern, and its alphabet.
constexpr std::size_t kTempSuffixLength = 6;
constexpr std::string_view kTempSuffixAlphabet =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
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

bool is_temp_name_for(std::string_view candidate, std::string_view prefix) {
  if (!candidate.starts_with(prefix) || candidate.size() != prefix.size() + kTempSuffixLength) {
    return false;
  }
  candidate.remove_prefix(prefix.size());
  return candidate.find_first_not_of(kTempSuffixAlphabet) == std::string_view::npos;
}

// A replacement killed between creating its temporary file and renaming it leaves the temporary
// file behind for good; nobody but this program knows it is garbage. Only names exactly of the
// program's pattern and only regular files go: anything else there is the user's. Best effort: a
// file that stays is harmless and the next replacement tries again.
void remove_leftovers(const fs::path& folder, std::string_view temp_prefix) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const auto name = it->path().filename().string();
    if (!is_temp_name_for(name, temp_prefix)) continue;
    std::error_code type_ec;
    if (it->symlink_status(type_ec).type() != fs::file_type::regular || type_ec) continue;
    ::unlink(it->path().c_str());
  }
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
  std::error_code ec;
  if (const auto folder = path.parent_path(); !folder.empty()) {
    fs::create_directories(folder, ec);
    if (ec || !fs::is_directory(folder, ec)) return std::unexpected(FileWriteError::kCreateFolder);
  }

  // Writing beside the link's target and renaming there keeps the link and replaces what it
  // names, as writing through the link would.
  const auto target = final_target(path);
  if (!target) return std::unexpected(target.error());
  const fs::path folder = target->has_parent_path() ? target->parent_path() : fs::path(".");
  const std::string temp_prefix = "." + target->filename().string() + ".";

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

  remove_leftovers(folder, temp_prefix);
  std::string temp = (folder / temp_prefix).string() + std::string(kTempSuffixLength, 'X');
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
