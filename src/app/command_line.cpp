/*
 * Decides whether a launch is a question about the program or a real start. The arguments are
 * first reduced to an action, and the action then becomes either a text with an exit status or
 * nothing. Neither step prints, exits or keeps state, so the caller does the writing and ending.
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

// Rows print in this order and feed the help text only: an option added here does nothing until
// read_command_line tests for it.
constexpr std::array<OptionHelp, 3> kOptions{{
    {kStartupArgument, "started by the sign-in entry; the program starts as usual"},
    {kHelpOption, "print the accepted arguments and exit"},
    {kVersionOption, "print the program's name and version and exit"},
}};

// What the program is and does, for someone who found it on their system; the manual page says
// the same at length.
constexpr std::string_view kAbout =
    " hosts the Morvane calling workspace in a window of its own and\n"
    "keeps it at hand from the tray: closing a window only hides it, and the tray\n"
    "menu, Ctrl+Shift+D or a later launch bring it back. It announces callbacks the\n"
    "workspace pushed when they fall due, keeps itself up to date from the\n"
    "workspace's signed update channel, and has a settings page (start at sign-in,\n"
    "callback notifications, updates, Quit).\n\n";

std::string help_text() {
  const std::string program(identity::kExecutableName);
  std::string text = "Usage: " + program + " [" + std::string(kStartupArgument) + "]\n\n" +
                     std::string(identity::kProgramName) + std::string(kAbout) +
                     "Workspace: " + std::string(identity::kWorkspaceOrigin) + "\n\n";
  for (const auto& [option, meaning] : kOptions) {
    std::string line = "  " + std::string(option);
    // Pads to the column where meanings start: two spaces and "--startup" make 11 characters, so
    // three more are added. An option longer than 12 characters would be cut short here.
    line.resize(14, ' ');
    text += line + std::string(meaning) + "\n";
  }
  return text + "\nAny other argument is ignored.\n";
}

std::string version_text() {
  return std::string(identity::kProgramName) + " " + std::string(identity::kVersion) + "\n";
}

}  // namespace

CommandLineAction read_command_line(std::span<const std::string_view> args) {
  // "--startup --version --help" gives kPrintVersion, and "-- --help" gives kRun.
  for (const auto argument : args) {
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
  // Reached only by a value outside the enumerators, which starts the program as kRun does.
  return std::nullopt;
}

}  // namespace morvane::app
