// The program's own arguments, read before anything else happens: before a later launch hands
// itself to the running instance and before a display is opened, so asking for the version or the
// help never disturbs a running instance and works with no desktop at all.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace morvane::app {

enum class CommandLineAction {
  kRun,           // start, or hand this launch to the running instance
  kPrintHelp,     // answer with the accepted arguments and end
  kPrintVersion,  // answer with the product name and version and end
  kRefuse,        // an option of a form the program owns but does not know
};

struct CommandLine {
  CommandLineAction action = CommandLineAction::kRun;
  std::string refused;  // with kRefuse: the option that was not known
  bool operator==(const CommandLine&) const = default;
};

// `args` are the arguments after the program's name. They are read in order and the first one
// that asks for an answer decides, as GNU tools do: `--help` and `--version` ask for theirs, and
// any other argument starting with "--" is refused, because a mistyped option should say so rather
// than start a tray program silently. `--startup` (written by the sign-in entry) and arguments
// that do not start with "--" are left to the program as before. After a bare "--" nothing more
// is read as an option.
[[nodiscard]] CommandLine read_command_line(std::span<const std::string_view> args);

// What the program prints and the status it ends with.
struct CommandLineAnswer {
  std::string out;  // for standard output
  std::string err;  // for standard error
  int status = 0;
  bool operator==(const CommandLineAnswer&) const = default;
};

// Status of a refused command line, the usual one for a usage error.
inline constexpr int kUsageErrorStatus = 2;

// Nothing for kRun: the program starts.
[[nodiscard]] std::optional<CommandLineAnswer> answer(const CommandLine& line);

}  // namespace morvane::app
