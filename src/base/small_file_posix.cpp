#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/small_file.hpp"

namespace morvane::base {
namespace {

FileReadError open_error(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return FileReadError::kNotFound;
    case EACCES:
    case EPERM:
      return FileReadError::kAccessDenied;
    default:
      return FileReadError::kRead;
  }
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  [[nodiscard]] int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

std::expected<std::string, FileReadError> read_small_file(const std::filesystem::path& path,
                                                          std::size_t max_bytes) {
  // Without O_NONBLOCK, opening a pipe waits for a writer that may never come; O_NOCTTY keeps a
  // terminal named here from becoming this process's controlling terminal.
  const Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (file.get() < 0) return std::unexpected(open_error(errno));
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) return std::unexpected(FileReadError::kRead);
  if (!S_ISREG(status.st_mode)) return std::unexpected(FileReadError::kNotRegular);
  if (status.st_size < 0 || static_cast<std::size_t>(status.st_size) > max_bytes) {
    return std::unexpected(FileReadError::kTooLarge);
  }
  // A regular file is read normally from here on: some network and user-space file systems
  // answer a non-blocking read with EAGAIN instead of waiting for the data.
  const int flags = ::fcntl(file.get(), F_GETFL);
  if (flags < 0 || ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
    return std::unexpected(FileReadError::kRead);
  }

  // The size was only a first look: the file may grow after fstat, and some files (those under
  // /proc) report 0. One byte past the limit tells an over-long file from one that fits exactly.
  std::string content(max_bytes + 1, '\0');
  std::size_t filled = 0;
  while (filled < content.size()) {
    const ssize_t got = ::read(file.get(), content.data() + filled, content.size() - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(FileReadError::kRead);
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  if (filled > max_bytes) return std::unexpected(FileReadError::kTooLarge);
  content.resize(filled);
  return content;
}

}  // namespace morvane::base
