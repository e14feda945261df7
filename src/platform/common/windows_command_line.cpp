#include "platform/common/windows_command_line.hpp"

#include <array>

namespace morvane::platform::common {

using platform::Error;
using platform::ErrorKind;
using platform::InstallerKind;

std::string quote_windows_argument(std::string_view arg) {
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string_view::npos) {
    return std::string(arg);
  }
  std::string quoted;
  quoted.reserve(arg.size() + 2);
  quoted.push_back('"');
  std::size_t backslashes = 0;
  for (const char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are literal unless a quotation mark follows them: then each pair is one
    // backslash, and an odd one out makes the mark itself literal.
    const std::size_t copies = c == '"' ? backslashes * 2 + 1 : backslashes;
    quoted.append(copies, '\\');
    backslashes = 0;
    quoted.push_back(c);
  }
  // Before the closing mark, too, they must come in pairs.
  quoted.append(backslashes * 2, '\\');
  quoted.push_back('"');
  return quoted;
}

std::string join_windows_arguments(std::span<const std::string> args) {
  std::string line;
  for (const auto& arg : args) {
    // A quoted argument is never empty, so an empty line means nothing came before.
    if (!line.empty()) line.push_back(' ');
    line += quote_windows_argument(arg);
  }
  return line;
}

std::expected<InstallerCommand, Error> windows_installer_command(
    InstallerKind kind, std::string_view program, std::span<const std::string> args) {
  switch (kind) {
    case InstallerKind::kWindowsExecutable:
      return InstallerCommand{std::string(program), join_windows_arguments(args)};
    case InstallerKind::kWindowsInstallerPackage: {
      const std::array<std::string, 3> msiexec_args{"/i", std::string(program), "/passive"};
      return InstallerCommand{std::string(kWindowsInstallerProgram),
                              join_windows_arguments(msiexec_args)};
    }
    case InstallerKind::kZipArchive:
    case InstallerKind::kElfExecutable:
    case InstallerKind::kScript:
    case InstallerKind::kDebianPackage:
      break;
  }
  return std::unexpected(
      Error{"this system does not run that kind of installer", ErrorKind::kRefused});
}

}  // namespace morvane::platform::common
