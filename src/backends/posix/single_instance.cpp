#include "backends/posix/single_instance.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

#include "backends/posix/private_folder.hpp"

namespace morvane::backends::posix {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using platform::Error;
using platform::ErrorKind;

constexpr char kTaken = 'K';
constexpr const char* kLockName = "instance.lock";
constexpr const char* kSocketName = "instance.sock";
// How long the running instance waits for one launch to finish sending. Launches are read side
// by side, each against its own deadline, so a peer that sends nothing delays nobody else.
constexpr auto kSenderPatience = std::chrono::seconds(5);
// Launches being read at once. A launch sends its whole message as it connects, so one more
// arriving when this many are open pushes out the one that has waited longest.
constexpr std::size_t kMaxReading = 64;
// How long a launch waits for another launch to finish repairing an unusable lock.
constexpr auto kRepairPatience = std::chrono::seconds(2);
// Between asks while the lock holder is not listening yet; it only needs to bind a socket.
constexpr auto kRetryPause = std::chrono::milliseconds(20);

bool fits_in_socket_address(const fs::path& folder) {
  return (folder / kSocketName).native().size() < sizeof(sockaddr_un{}.sun_path);
}

sockaddr_un socket_address(const fs::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.native().size() + 1);
  return address;
}

timeval as_timeval(Clock::duration span) {
  const auto micros = std::max<std::int64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(span).count(), 1000);
  return timeval{static_cast<time_t>(micros / 1'000'000),
                 static_cast<suseconds_t>(micros % 1'000'000)};
}

bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

// One attempt to give `message` to whoever listens at `path`; true once it said it took it. No
// listener (a stale socket, or none yet), a refusal or a listener that went away all give false.
bool hand_over(const fs::path& path, std::string_view message, Clock::time_point deadline) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // Bounds a connect that waits on a full backlog, and both transfers.
  const timeval limit = as_timeval(deadline - Clock::now());
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  const sockaddr_un address = socket_address(path);
  bool taken = false;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
      send_all(fd, message) && ::shutdown(fd, SHUT_WR) == 0) {
    char answer = 0;
    ssize_t got = 0;
    do {
      got = ::recv(fd, &answer, 1, 0);
    } while (got < 0 && errno == EINTR);
    taken = got == 1 && answer == kTaken;
  }
  ::close(fd);
  return taken;
}

void close_if_open(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// The lock file in `folder`, opened only if it is what a lock must be: a regular file of this
// user's, reached without following a link. -1 when what stands there is anything else.
int open_usable_lock(int folder_fd) {
  const int fd = ::openat(folder_fd, kLockName, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The instance lock in `folder`, a private folder of this user's. What stands at the lock's path
// and cannot be used (a symbolic link, a folder, a pipe, another user's file) is removed and the
// lock made anew, never followed; -1 when that does not work either. The repair is done under a
// lock on the folder itself, so that two launches repairing at once never remove the lock the
// other has just made.
int open_lock(const fs::path& folder) {
  const int folder_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder_fd < 0) return -1;
  int fd = open_usable_lock(folder_fd);
  if (fd < 0) {
    const auto deadline = Clock::now() + kRepairPatience;
    bool repairing = false;
    while (!(repairing = ::flock(folder_fd, LOCK_EX | LOCK_NB) == 0) && Clock::now() < deadline) {
      std::this_thread::sleep_for(kRetryPause);
    }
    if (repairing) {
      fd = open_usable_lock(folder_fd);
      if (fd < 0) {
        // Not a folder here, or a folder removed only when empty: either way, nothing of the
        // user's is ever followed or emptied.
        if (::unlinkat(folder_fd, kLockName, 0) != 0 && errno == EISDIR) {
          ::unlinkat(folder_fd, kLockName, AT_REMOVEDIR);
        }
        fd = open_usable_lock(folder_fd);
      }
      ::flock(folder_fd, LOCK_UN);
    }
  }
  ::close(folder_fd);
  return fd;
}

}  // namespace

Launch current_launch() {
  Launch launch;
  std::string all;
  if (const int fd = ::open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC); fd >= 0) {
    char chunk[4096];
    ssize_t got = 0;
    while ((got = ::read(fd, chunk, sizeof chunk)) > 0)
      all.append(chunk, static_cast<std::size_t>(got));
    ::close(fd);
  }
  // NUL-terminated fields, the program's own name first.
  std::string_view rest(all);
  for (bool program = true; !rest.empty(); program = false) {
    const auto end = rest.find('\0');
    if (!program) launch.args.emplace_back(rest.substr(0, end));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  std::error_code ec;
  launch.cwd = fs::current_path(ec).string();
  return launch;
}

InstanceGuard::~InstanceGuard() {
  release();
}

void InstanceGuard::release() {
  if (server_.joinable()) {
    const char wake = 1;
    // One byte into an empty pipe fails only when interrupted, and the join below waits for it.
    while (::write(wake_write_, &wake, 1) < 0 && errno == EINTR) {
    }
    server_.join();
  }
  if (listen_fd_ >= 0) {
    close_if_open(listen_fd_);
    ::unlink(socket_path_.c_str());
  }
  close_if_open(wake_read_);
  close_if_open(wake_write_);
  close_if_open(lock_fd_);
}

std::expected<InstanceGuard::Role, Error> InstanceGuard::claim(std::span<const fs::path> folders,
                                                               const Launch& launch,
                                                               std::chrono::milliseconds patience) {
  std::vector<fs::path> usable;
  for (const auto& folder : folders) {
    if (fits_in_socket_address(folder)) usable.push_back(folder);
  }
  // The first private folder whose lock can be used safely; every launch sees the same folders,
  // so every launch settles on the same one.
  bool any_private = false;
  for (const auto& candidate : usable) {
    const fs::path one[] = {candidate};
    if (!private_folder(one)) continue;
    any_private = true;
    lock_fd_ = open_lock(candidate);
    if (lock_fd_ < 0) continue;
    folder_ = candidate;
    break;
  }
  if (!any_private) {
    return std::unexpected(Error{"no private folder could be made", ErrorKind::kNotFound});
  }
  if (lock_fd_ < 0) return std::unexpected(Error{"the instance lock cannot be opened"});
  socket_path_ = folder_ / kSocketName;

  const std::string message = encode_launch(launch);
  const auto deadline = Clock::now() + patience;
  for (;;) {
    if (::flock(lock_fd_, LOCK_EX | LOCK_NB) == 0) {
      if (auto listening = listen_here(); !listening) return std::unexpected(listening.error());
      return Role::kPrimary;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) {
      return std::unexpected(Error{"the instance lock cannot be taken"});
    }
    // The lock is held only while its holder lives, so someone is running: whatever stands at
    // the socket's path, only that instance's answer counts.
    if (hand_over(socket_path_, message, deadline)) return Role::kHandedOver;
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) {
      return std::unexpected(
          Error{"the running instance did not take the launch", ErrorKind::kTimedOut});
    }
    std::this_thread::sleep_for(std::min<Clock::duration>(kRetryPause, left));
  }
}

std::expected<void, Error> InstanceGuard::listen_here() {
  listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) return std::unexpected(Error{"no socket for later launches"});
  // What stands here was left by an instance that ended without removing it; the lock says
  // nobody else is using it.
  ::unlink(socket_path_.c_str());
  const sockaddr_un address = socket_address(socket_path_);
  if (::bind(listen_fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listen_fd_, SOMAXCONN) != 0) {
    close_if_open(listen_fd_);
    return std::unexpected(Error{"later launches cannot be taken"});
  }
  return {};
}

std::expected<void, Error> InstanceGuard::serve(Deliver deliver) {
  if (listen_fd_ < 0 || server_.joinable())
    return std::unexpected(Error{"not the instance, or serving already"});
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0)
    return std::unexpected(Error{"later launches cannot be taken"});
  wake_read_ = ends[0];
  wake_write_ = ends[1];
  server_ = std::thread([this, deliver = std::move(deliver)] { serve_until_woken(deliver); });
  return {};
}

namespace {

// One launch being read: what it has sent so far, and until when it may send the rest.
struct Reading {
  int fd = -1;
  std::string received;
  Clock::time_point deadline;
};

// Whether `client` is a launch of this user's; the folder already keeps other users out, and the
// peer's credentials say so once more.
bool from_this_user(int client) {
  ucred peer{};
  socklen_t size = sizeof peer;
  return ::getsockopt(client, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
         peer.uid == ::geteuid();
}

// Reads what `reading` has sent; true once it is over (all of it arrived, or the peer failed or
// sent too much), false while more may come.
bool read_more(Reading& reading) {
  for (;;) {
    char chunk[4096];
    const ssize_t got = ::recv(reading.fd, chunk, sizeof chunk, MSG_DONTWAIT);
    if (got < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return false;
      reading.received.clear();
      return true;
    }
    if (got == 0) return true;
    reading.received.append(chunk, static_cast<std::size_t>(got));
    if (reading.received.size() > kMaxLaunchBytes) {
      reading.received.clear();
      return true;
    }
  }
}

}  // namespace

void InstanceGuard::serve_until_woken(const Deliver& deliver) {
  std::vector<Reading> reading;
  const auto close_all = [&] {
    for (auto& each : reading) ::close(each.fd);
    reading.clear();
  };
  std::vector<pollfd> watched;
  for (;;) {
    const auto now = Clock::now();
    // A peer out of time, or whose launch is complete, is done with; the rest wait on.
    std::erase_if(reading, [&](Reading& each) {
      if (each.deadline > now) return false;
      ::close(each.fd);
      return true;
    });
    watched.assign({{wake_read_, POLLIN, 0}, {listen_fd_, POLLIN, 0}});
    auto next_deadline = now + kSenderPatience;
    for (const auto& each : reading) {
      watched.push_back({each.fd, POLLIN, 0});
      next_deadline = std::min(next_deadline, each.deadline);
    }
    const auto wait =
        std::chrono::ceil<std::chrono::milliseconds>(next_deadline - Clock::now()).count();
    if (::poll(watched.data(), watched.size(), static_cast<int>(std::max<long long>(wait, 0))) <
        0) {
      if (errno == EINTR) continue;
      return close_all();
    }
    if (watched[0].revents != 0) return close_all();
    if ((watched[1].revents & (POLLERR | POLLNVAL)) != 0) return close_all();  // the socket failed

    // The launches already open first: their descriptors are the watched ones after the two.
    std::vector<Reading> still;
    for (std::size_t i = 0; i < reading.size(); ++i) {
      Reading& each = reading[i];
      if (watched[i + 2].revents == 0 || !read_more(each)) {
        still.push_back(std::move(each));
        continue;
      }
      take_one(each.fd, each.received, deliver);
      ::close(each.fd);
    }
    reading.swap(still);

    if ((watched[1].revents & POLLIN) == 0) continue;
    const int client = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (client < 0) {
      // Out of descriptors: let the pending launch wait a moment instead of spinning on it.
      if (errno == EMFILE || errno == ENFILE) std::this_thread::sleep_for(kRetryPause);
      continue;
    }
    if (!from_this_user(client)) {
      ::close(client);
      continue;
    }
    Reading arrived{client, {}, Clock::now() + kSenderPatience};
    // A launch sends all of it as it connects: most often it is all here already.
    if (read_more(arrived)) {
      take_one(arrived.fd, arrived.received, deliver);
      ::close(arrived.fd);
      continue;
    }
    if (reading.size() >= kMaxReading) {
      // The one that has waited longest has had the most time to say something.
      const auto oldest = std::ranges::min_element(reading, {}, &Reading::deadline);
      ::close(oldest->fd);
      reading.erase(oldest);
    }
    reading.push_back(std::move(arrived));
  }
}

void InstanceGuard::take_one(int client, const std::string& received,
                             const Deliver& deliver) const {
  auto launch = decode_launch(received);
  if (!launch) return;
  try {
    deliver(std::move(*launch));
  } catch (...) {
    return;  // not taken: the launch asks again
  }
  // One byte into the socket's empty send buffer: it does not wait.
  (void)::send(client, &kTaken, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
}

}  // namespace morvane::backends::posix
