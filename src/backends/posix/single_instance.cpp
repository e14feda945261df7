#include "backends/posix/single_instance.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <system_error>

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
// How long the running instance waits for one launch to finish sending.
constexpr auto kSenderPatience = std::chrono::seconds(5);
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
  auto folder = private_folder(usable);
  if (!folder) return std::unexpected(folder.error());
  folder_ = *folder;
  socket_path_ = folder_ / kSocketName;
  lock_fd_ = ::open((folder_ / kLockName).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (lock_fd_ < 0) return std::unexpected(Error{"the instance lock cannot be opened"});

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

void InstanceGuard::serve_until_woken(const Deliver& deliver) {
  for (;;) {
    pollfd watched[2] = {{listen_fd_, POLLIN, 0}, {wake_read_, POLLIN, 0}};
    if (::poll(watched, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (watched[1].revents != 0) return;
    if ((watched[0].revents & POLLIN) == 0) return;  // the socket itself failed
    const int client = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) {
      // Out of descriptors: let the pending launch wait a moment instead of spinning on it.
      if (errno == EMFILE || errno == ENFILE) std::this_thread::sleep_for(kRetryPause);
      continue;
    }
    take_one(client, deliver);
    ::close(client);
  }
}

void InstanceGuard::take_one(int client, const Deliver& deliver) const {
  // The folder already keeps other users out; the peer's credentials say so once more.
  ucred peer{};
  socklen_t size = sizeof peer;
  if (::getsockopt(client, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::geteuid())
    return;

  std::string received;
  const auto deadline = Clock::now() + kSenderPatience;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return;
    pollfd watched[2] = {{client, POLLIN, 0}, {wake_read_, POLLIN, 0}};
    if (::poll(watched, 2, static_cast<int>(left)) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (watched[1].revents != 0) return;
    if (watched[0].revents == 0) continue;
    char chunk[4096];
    const ssize_t got = ::recv(client, chunk, sizeof chunk, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (got == 0) break;
    received.append(chunk, static_cast<std::size_t>(got));
    if (received.size() > kMaxLaunchBytes) return;
  }
  auto launch = decode_launch(received);
  if (!launch) return;
  try {
    deliver(std::move(*launch));
  } catch (...) {
    return;  // not taken: the launch asks again
  }
  (void)send_all(client, std::string_view(&kTaken, 1));
}

}  // namespace morvane::backends::posix
