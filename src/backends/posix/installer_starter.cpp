#include "backends/posix/installer_starter.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

extern char** environ;

namespace morvane::backends::posix {

using platform::Error;
using platform::ErrorKind;

namespace {

namespace fs = std::filesystem;

// posix_spawn's file actions and attributes, released however the spawn ends.
struct Spawning {
  posix_spawn_file_actions_t actions{};
  posix_spawnattr_t attributes{};
  bool ready =
      posix_spawn_file_actions_init(&actions) == 0 && posix_spawnattr_init(&attributes) == 0;
  Spawning() = default;
  Spawning(const Spawning&) = delete;
  Spawning& operator=(const Spawning&) = delete;
  ~Spawning() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
};

// Starts `argv` (its first element the program's path, no shell between) as `spawning` sets it up.
std::expected<pid_t, Error> spawn(Spawning& spawning, std::vector<std::string> argv) {
  if (!spawning.ready) return std::unexpected(Error{"spawn set-up failed"});
  std::vector<char*> pointers;
  for (auto& arg : argv) pointers.push_back(arg.data());
  pointers.push_back(nullptr);
  pid_t child = 0;
  // glibc reports a program that could not be executed as posix_spawn's own result, so a file
  // the system refuses to run is a failure here rather than a child that exits 127.
  if (const int failed = posix_spawn(&child, pointers.front(), &spawning.actions,
                                     &spawning.attributes, pointers.data(), environ);
      failed != 0) {
    const auto kind_of = failed == ENOENT                      ? ErrorKind::kNotFound
                         : failed == EACCES || failed == EPERM ? ErrorKind::kAccessDenied
                                                               : ErrorKind::kFailed;
    return std::unexpected(Error{std::strerror(failed), kind_of});
  }
  return child;
}

// Starts `argv` in a session of its own, with standard input from /dev/null.
std::expected<void, Error> spawn_detached(std::vector<std::string> argv) {
  Spawning spawning;
  posix_spawn_file_actions_addopen(&spawning.actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawnattr_setflags(&spawning.attributes, POSIX_SPAWN_SETSID);
  const auto child = spawn(spawning, std::move(argv));
  if (!child) return std::unexpected(child.error());
  return {};
}

// A file descriptor closed when it goes.
struct OwnedFd {
  int fd = -1;
  OwnedFd() = default;
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  ~OwnedFd() {
    if (fd >= 0) ::close(fd);
  }
};

// What `argv` writes to standard output, when it ends with status 0 within `time_limit` and
// writes at most `limit` bytes. Standard input and error are /dev/null; a program past either
// bound is killed.
std::expected<std::string, Error> output_of(std::vector<std::string> argv, std::size_t limit,
                                            std::chrono::milliseconds time_limit) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return std::unexpected(Error{std::strerror(errno)});
  OwnedFd read_end;
  read_end.fd = ends[0];
  OwnedFd write_end;
  write_end.fd = ends[1];
  Spawning spawning;
  posix_spawn_file_actions_addopen(&spawning.actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&spawning.actions, write_end.fd, 1);
  posix_spawn_file_actions_addopen(&spawning.actions, 2, "/dev/null", O_WRONLY, 0);
  const auto child = spawn(spawning, std::move(argv));
  if (!child) return std::unexpected(child.error());
  ::close(write_end.fd);
  write_end.fd = -1;

  std::string out;
  bool within_bounds = true;
  const auto deadline = std::chrono::steady_clock::now() + time_limit;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd readable{read_end.fd, POLLIN, 0};
    const int ready = left.count() > 0 ? ::poll(&readable, 1, static_cast<int>(left.count())) : 0;
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      within_bounds = false;
      break;
    }
    char chunk[1024];
    const ssize_t got = ::read(read_end.fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    out.append(chunk, static_cast<std::size_t>(got));
    if (out.size() > limit) {
      within_bounds = false;
      break;
    }
  }
  if (!within_bounds) ::kill(*child, SIGKILL);
  int status = 0;
  while (::waitpid(*child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!within_bounds)
    return std::unexpected(Error{"no answer within bounds", ErrorKind::kTimedOut});
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return std::unexpected(Error{"ended with a failure", ErrorKind::kFailed});
  }
  return out;
}

// Whether dpkg names the installed package of the program's name, and it alone, as the one that
// holds `program`: a program run from a build folder, or installed some other way, is not
// replaced by a package. dpkg-query reads its argument as a pattern, so a path that would be one
// is not asked about; any answer but the one line naming the package and the path is a no.
bool installed_from_its_package(const fs::path& dpkg_query, std::chrono::milliseconds time_limit,
                                const fs::path& program) {
  const std::string path = program.string();
  if (!program.is_absolute() || !program.has_filename() ||
      path.find_first_of("*?[]\\\n") != std::string::npos) {
    return false;
  }
  const std::string expected = program.filename().string() + ": " + path + "\n";
  const auto answer = output_of({dpkg_query.string(), "-S", path}, expected.size(), time_limit);
  return answer && *answer == expected;
}

// The installation session: $1 the process to outlive, $2 pkexec (empty as root), $3 apt-get,
// $4 the package file, $5 the program; then the program's arguments. The package's private
// folder is removed whatever the outcome; the program starts again only once the package is
// installed and the old process has ended (a zombie has ended; a minute at most is waited for).
constexpr std::string_view kInstallScript = R"(pid=$1 elevate=$2 apt=$3 package=$4 program=$5
shift 5
if [ -n "$elevate" ]; then
  "$elevate" env DEBIAN_FRONTEND=noninteractive "$apt" install -y -q -o DPkg::Lock::Timeout=300 "$package"
else
  DEBIAN_FRONTEND=noninteractive "$apt" install -y -q -o DPkg::Lock::Timeout=300 "$package"
fi
status=$?
rm -f -- "$package"
rmdir -- "${package%/*}"
[ "$status" -eq 0 ] || exit "$status"
tries=0
while [ "$tries" -lt 300 ] && [ -e "/proc/$pid" ]; do
  state=$(sed -n 's/^.*) \(.\).*$/\1/p' "/proc/$pid/stat" 2>/dev/null)
  [ "$state" = Z ] && break
  sleep 0.2
  tries=$((tries + 1))
done
exec "$program" "$@"
)";

}  // namespace

PackageSystem this_package_system() {
  PackageSystem system;
  std::error_code ec;
  system.program = fs::read_symlink("/proc/self/exe", ec);
  if (ec) system.program.clear();
  system.as_root = ::geteuid() == 0;
  system.ending_process = ::getpid();
  return system;
}

std::expected<void, Error> PosixInstallerStarter::start(platform::InstallerKind kind,
                                                        const std::filesystem::path& program,
                                                        std::span<const std::string> args) {
  if (kind == platform::InstallerKind::kDebianPackage) return install_package(program, args);
  if (kind != platform::InstallerKind::kElfExecutable && kind != platform::InstallerKind::kScript) {
    return std::unexpected(
        Error{"this system does not run that kind of installer", ErrorKind::kRefused});
  }
  std::vector<std::string> argv{program.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  return spawn_detached(std::move(argv));
}

std::expected<void, Error> PosixInstallerStarter::install_package(
    const std::filesystem::path& package, std::span<const std::string> args) const {
  if (!installed_from_its_package(packages_.dpkg_query, packages_.dpkg_query_time_limit,
                                  packages_.program)) {
    return std::unexpected(
        Error{"the program does not run from an installed package", ErrorKind::kRefused});
  }
  std::string elevate;
  if (!packages_.as_root) {
    std::error_code ec;
    for (const auto& candidate : packages_.pkexec) {
      if (::access(candidate.c_str(), X_OK) == 0 && fs::is_regular_file(candidate, ec)) {
        elevate = candidate.string();
        break;
      }
    }
    if (elevate.empty()) {
      return std::unexpected(
          Error{"neither root nor pkexec to install with", ErrorKind::kNotFound});
    }
  }
  std::vector<std::string> argv{packages_.shell.string(),
                                "-c",
                                std::string(kInstallScript),
                                "morvane-update",
                                std::to_string(packages_.ending_process),
                                elevate,
                                packages_.apt_get.string(),
                                package.string(),
                                packages_.program.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  return spawn_detached(std::move(argv));
}

}  // namespace morvane::backends::posix
