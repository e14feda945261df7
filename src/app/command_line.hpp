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
};

// `args` are the arguments after the program's name. Only `--help` and `--version` are read, and
// the first of them decides; every other argument, known or not, is ignored, so a launch with a
// mistyped option still starts or hands over as any other launch does. After a bare "--" nothing
// more is read as an option.
[[nodiscard]] CommandLineAction read_command_line(std::span<const std::string_view> args);

// What the program prints and the status it ends with.
struct CommandLineAnswer {
  std::string out;  // for standard output
  int status = 0;
  bool operator==(const CommandLineAnswer&) const = default;
};

// Nothing for kRun: the program starts.
[[nodiscard]] std::optional<CommandLineAnswer> answer(CommandLineAction action);

}  // namespace morvane::app
