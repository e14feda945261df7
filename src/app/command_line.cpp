/*
 * Turns the launch arguments into an action, and that action into text with an exit status.
 * Nothing here prints or exits: the caller does that with the answer, or goes on to start when
 * there is none. The help text and the reader share the constants for the help and version
 * options, so renaming one changes both.
 */
#include "app/command_line.hpp"

#include <array>

#include "app/lifecycle.hpp"
#include "identity/identity.hpp"
#include "identity/version.hpp"

namespace morvane::app {
namespace {

constexpr std::string_view kHelpOption = "--help";
constexpr std::string_view kVersionOption = "--version";
constexpr std::string_view kEndOfOptions = "--";

struct OptionHelp {
  std::string_view option;
  std::string_view meaning;
};

constexpr std::array<OptionHelp, 3> kOptions{{
    {kStartupArgument, "started by the sign-in entry; the program starts as usual"},
    {kHelpOption, "print the accepted arguments and exit"},
    {kVersionOption, "print the product name and version and exit"},
}};

std::string help_text() {
  const std::string program(identity::kExecutableName);
  std::string text = "Usage: " + program + " [" + std::string(kStartupArgument) + "]\n" +
                     std::string(identity::kProductName) +
                     " Desktop keeps the calling workspace at hand from the tray.\n"
                     "A later launch brings the running instance forward.\n\n";
  for (const auto& [option, meaning] : kOptions) {
    std::string line = "  " + std::string(option);
    // Pads to 14 columns so the meanings line up: "  --help" is 8 characters and gains 6 spaces.
    // resize also cuts, so an option longer than 12 characters would lose its end.
    line.resize(14, ' ');
    text += line + std::string(meaning) + "\n";
  }
  return text + "\nAny other argument is ignored.\n";
}

std::string version_text() {
  return std::string(identity::kProductName) + " " + std::string(identity::kVersion) + "\n";
}

}  // namespace

CommandLineAction read_command_line(std::span<const std::string_view> args) {
  for (const auto argument : args) {
    // Checked before the other options, so `-- --help` starts the program while `--help --` prints
    // the help.
    if (argument == kEndOfOptions) break;
    if (argument == kHelpOption) return CommandLineAction::kPrintHelp;
    if (argument == kVersionOption) return CommandLineAction::kPrintVersion;
  }
  return CommandLineAction::kRun;
}

std::optional<CommandLineAnswer> answer(CommandLineAction action) {
  switch (action) {
    case CommandLineAction::kRun:
      return std::nullopt;
    case CommandLineAction::kPrintHelp:
      return CommandLineAnswer{help_text(), 0};
    case CommandLineAction::kPrintVersion:
      return CommandLineAnswer{version_text(), 0};
  }
  // Only a value outside the enumerators gets here; it is treated like kRun.
  return std::nullopt;
}

}  // namespace morvane::app
