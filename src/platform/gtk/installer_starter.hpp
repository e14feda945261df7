// Starts a downloaded installer on Linux: a program (ELF) or a script naming its interpreter.
// POSIX alone, so every preset builds and tests it.
#pragma once

#include "platform/services.hpp"

namespace morvane::gtk {

class PosixInstallerStarter final : public platform::InstallerStarter {
 public:
  // The installer gets a session of its own and standard input from /dev/null, so that it
  // outlives this process and no terminal or pipe of ours holds it. Threads: any.
  [[nodiscard]] std::expected<void, platform::Error> start(
      platform::InstallerKind kind, const std::filesystem::path& program,
      std::span<const std::string> args) override;
};

}  // namespace morvane::gtk
