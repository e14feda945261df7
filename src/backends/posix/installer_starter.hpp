// Starts a downloaded installer on Linux: a program (ELF), a script naming its interpreter, or the
// program's own Debian package, installed over the installed one. POSIX alone, so every preset
// builds and tests it.
#pragma once

#include <chrono>
#include <filesystem>
#include <vector>

#include "platform/services.hpp"

namespace morvane::backends::posix {

// The package tools a Debian package is installed with, and the facts about this process that
// decide whether and how. The defaults are this machine's; a test gives its own.
struct PackageSystem {
  std::filesystem::path shell = "/bin/sh";
  std::filesystem::path apt_get = "/usr/bin/apt-get";
  // Asks the desktop for the administrator's password; the first of these that exists is used.
  std::vector<std::filesystem::path> pkexec = {"/usr/bin/pkexec"};
  // Asked which installed package holds the program (`dpkg-query -S`).
  std::filesystem::path dpkg_query = "/usr/bin/dpkg-query";
  // How long its answer may take; past it the program counts as not installed from a package.
  std::chrono::milliseconds dpkg_query_time_limit{10000};
  // The program, started again once the package is installed. Its package is named after it.
  std::filesystem::path program;
  bool as_root = false;
  // The process that ends once the installation has started; the program starts again only
  // after it has gone, or it would hand itself over to it.
  int ending_process = 0;
};

// This machine's package system, for this process.
[[nodiscard]] PackageSystem this_package_system();

class PosixInstallerStarter final : public platform::InstallerStarter {
 public:
  PosixInstallerStarter() : packages_(this_package_system()) {}
  explicit PosixInstallerStarter(PackageSystem packages) : packages_(std::move(packages)) {}

  // The installer gets a session of its own and standard input from /dev/null, so that it
  // outlives this process and no terminal or pipe of ours holds it.
  //
  // A Debian package is installed with `apt-get install` (through pkexec unless this process
  // runs as root) in such a session; once that succeeds, the program is started again with
  // `args`. Refused (kRefused) when the program does not come from the installed package of its
  // name (dpkg-query -S, waited for within its time limit, names no other owner), and
  // (kNotFound) when it is neither root nor has pkexec: the package could not be installed, and
  // nothing is started. Threads: any.
  [[nodiscard]] std::expected<void, platform::Error> start(
      platform::InstallerKind kind, const std::filesystem::path& program,
      std::span<const std::string> args) override;

 private:
  [[nodiscard]] std::expected<void, platform::Error> install_package(
      const std::filesystem::path& package, std::span<const std::string> args) const;

  PackageSystem packages_;
};

}  // namespace morvane::backends::posix
