#include "platform/gtk/installer_starter.hpp"

#include <fcntl.h>
#include <spawn.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace morvane::gtk {

using platform::Error;
using platform::ErrorKind;

std::expected<void, Error> PosixInstallerStarter::start(platform::InstallerKind kind,
                                                        const std::filesystem::path& program,
                                                        std::span<const std::string> args) {
  if (kind != platform::InstallerKind::kElfExecutable && kind != platform::InstallerKind::kScript) {
    return std::unexpected(
        Error{"this system does not run that kind of installer", ErrorKind::kRefused});
  }
  std::string path = program.string();
  std::vector<char*> argv;
  argv.push_back(path.data());
  std::vector<std::string> copies(args.begin(), args.end());
  for (auto& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);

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
          posix_spawn(&child, path.c_str(), &actions, &attributes, argv.data(), environ);
      failed != 0) {
    const auto kind_of = failed == ENOENT                      ? ErrorKind::kNotFound
                         : failed == EACCES || failed == EPERM ? ErrorKind::kAccessDenied
                                                               : ErrorKind::kFailed;
    return std::unexpected(Error{std::strerror(failed), kind_of});
  }
  return {};
}

}  // namespace morvane::gtk
