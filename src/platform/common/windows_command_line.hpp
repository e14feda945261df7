// Arguments on a Windows command line. A Windows program receives one string and splits it
// itself, nearly always by the rules of the C run time and CommandLineToArgvW; quoting each
// argument for those rules is what makes it arrive as the one argument it was. Portable, so the
// rules are tested everywhere; the Win32 backend proves them against CommandLineToArgvW itself.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "platform/error.hpp"
#include "platform/services.hpp"

namespace morvane::platform::common {

// `arg` as it must appear on the line to be read back unchanged: as it is when it holds no
// space, tab, line break or quotation mark and is not empty; otherwise in quotation marks, with
// each quotation mark and each run of backslashes before one (or before the closing mark)
// escaped by a backslash each. UTF-8 in, UTF-8 out: every character that matters is ASCII.
[[nodiscard]] std::string quote_windows_argument(std::string_view arg);

// Each argument quoted, single spaces between.
[[nodiscard]] std::string join_windows_arguments(std::span<const std::string> args);

// What the shell is asked to start for a downloaded installer: a program and its parameters.
struct InstallerCommand {
  std::string program;     // UTF-8
  std::string parameters;  // UTF-8, already quoted
  bool operator==(const InstallerCommand&) const = default;
};

inline constexpr std::string_view kWindowsInstallerProgram = "msiexec.exe";

// An executable runs itself with `args`. A Windows Installer package is handed to msiexec to
// install with its progress shown and no question asked ("/i", the package, "/passive"); `args`
// are the setup program's flags and mean nothing to msiexec, so they are not passed. Other kinds
// do not run on Windows: kRefused.
[[nodiscard]] std::expected<InstallerCommand, platform::Error> windows_installer_command(
    platform::InstallerKind kind, std::string_view program, std::span<const std::string> args);

}  // namespace morvane::platform::common
