// What goes through the Windows shell: a link handed to its default handler, and a downloaded
// installer started.
#pragma once

#include "platform/services.hpp"

namespace morvane::backends::win32 {

class ShellOpener final : public platform::ShellOpener {
 public:
  // ShellExecuteW with the verb "open": the user's default handler for the link's scheme.
  // Threads: any; the shell's own work happens on the calling thread, which never waits for the
  // event loop.
  [[nodiscard]] std::expected<void, platform::Error> open(std::string_view url) override;
};

class ShellInstallerStarter final : public platform::InstallerStarter {
 public:
  // An executable is started with its arguments, a Windows Installer package through msiexec
  // (see platform::common::windows_installer_command); through ShellExecuteW, verb "open", shown,
  // so that an installer that asks for administrative rights gets the system's prompt. Threads:
  // any.
  [[nodiscard]] std::expected<void, platform::Error> start(
      platform::InstallerKind kind, const std::filesystem::path& program,
      std::span<const std::string> args) override;
};

}  // namespace morvane::backends::win32
