#include "platform/gtk/installer_starter.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

extern char** environ;

namespace morvane::platform::gtk {

using platform::Error;
using platform::ErrorKind;

namespace {

namespace fs = std::filesystem;

// Starts `argv` (its first element the program's path) in a session of its own, with standard
// input from /dev/null.
std::expected<void, Error> spawn_detached(std::vector<std::string> argv) {
  std::vector<char*> pointers;
  for (auto& arg : argv) pointers.push_back(arg.data());
  pointers.push_back(nullptr);

  struct Spawning {
    posix_spawn_file_actions_t actions{};
    posix_spawnattr_t attributes{};
    bool ready =
        posix_spawn_file_actions_init(&actions) == 0 && posix_spawnattr_init(&attributes) == 0;
    ~Spawning() {
      posix_spawn_file_actions_destroy(&actions);
      posix_spawnattr_destroy(&attributes);
    }
  } spawning;
  if (!spawning.ready) return std::unexpected(Error{"spawn set-up failed"});
  auto& actions = spawning.actions;
  auto& attributes = spawning.attributes;
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  pid_t child = 0;
  // glibc reports a program that could not be executed as posix_spawn's own result, so a file
  // the system refuses to run is a failure here rather than a child that exits 127.
  if (const int failed =
          posix_spawn(&child, pointers.front(), &actions, &attributes, pointers.data(), environ);
      failed != 0) {
    const auto kind_of = failed == ENOENT                      ? ErrorKind::kNotFound
                         : failed == EACCES || failed == EPERM ? ErrorKind::kAccessDenied
                                                               : ErrorKind::kFailed;
    return std::unexpected(Error{std::strerror(failed), kind_of});
  }
  return {};
}

// Whether dpkg lists `program` among the files of the installed package of its name: a program
// run from a build folder, or installed some other way, is not replaced by a package.
bool installed_from_its_package(const fs::path& dpkg_info, const fs::path& program) {
  if (program.empty() || !program.has_filename()) return false;
  std::ifstream list(dpkg_info / (program.filename().string() + ".list"));
  for (std::string line; std::getline(list, line);) {
    if (line == program.string()) return true;
  }
  return false;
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
  if (!installed_from_its_package(packages_.dpkg_info, packages_.program)) {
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

}  // namespace morvane::platform::gtk
