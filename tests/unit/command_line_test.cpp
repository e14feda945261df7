#include "app/command_line.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "identity/identity.hpp"
#include "identity/version.hpp"

namespace morvane::app {
namespace {

using enum CommandLineAction;

struct Row {
  // The program's own name is not part of the list: an empty one stands for a launch without
  // arguments.
  std::vector<std::string_view> args;
  CommandLineAction expected;
};

TEST(CommandLine, OnlyHelpAndVersionAreRead) {
  const std::vector<Row> rows{
      {{}, kRun},
      {{"--startup"}, kRun},
      {{"--startup", "--startup"}, kRun},
      // Every other argument, known or not, is ignored: a mistyped option must not stop a launch
      // from starting or handing over.
      {{"--bogus"}, kRun},
      {{"--startup", "--verbose", "--quiet"}, kRun},
      {{"-h"}, kRun},
      {{"-"}, kRun},
      {{"https://workspace.example/calls"}, kRun},
      {{"startup"}, kRun},
      // Only the exact spellings ask for an answer.
      {{"--Help"}, kRun},
      {{"--version=1"}, kRun},
      {{"--startup=yes"}, kRun},
      {{"--help "}, kRun},
      {{"---help"}, kRun},
      {{"--help"}, kPrintHelp},
      {{"--version"}, kPrintVersion},
      {{"--startup", "--version"}, kPrintVersion},
      {{"anything", "--help"}, kPrintHelp},
      {{"--bogus", "--version"}, kPrintVersion},
      {{"--startup", "--verbose", "--help"}, kPrintHelp},
      // The first argument asking for an answer decides.
      {{"--version", "--help"}, kPrintVersion},
      {{"--help", "--version"}, kPrintHelp},
      {{"--version", "--bogus"}, kPrintVersion},
      // After "--" nothing is an option.
      {{"--", "--bogus"}, kRun},
      {{"--", "--version"}, kRun},
      {{"--startup", "--", "--help"}, kRun},
  };
  for (const auto& row : rows) {
    std::string shown;
    // The quotes make stray blanks visible in a failure, as in '--help ', which must not count as
    // --help.
    for (const auto argument : row.args) shown += " '" + std::string(argument) + "'";
    EXPECT_EQ(read_command_line(row.args), row.expected) << "arguments:" << shown;
  }
}

TEST(CommandLine, RunningPrintsNothing) {
  EXPECT_EQ(answer(kRun), std::nullopt);
}

TEST(CommandLine, VersionIsTheProductNameAndVersionOnOneLine) {
  const auto version = answer(kPrintVersion);
  ASSERT_TRUE(version);
  EXPECT_EQ(version->out, "Morvane Desktop " + std::string(identity::kVersion) + "\n");
  EXPECT_EQ(version->status, 0);
}

TEST(CommandLine, HelpNamesEveryAcceptedArgument) {
  const auto help = answer(kPrintHelp);
  ASSERT_TRUE(help);
  EXPECT_TRUE(help->out.starts_with("Usage: morvane-desktop ")) << help->out;
  for (const std::string_view option : {"--startup", "--help", "--version"}) {
    EXPECT_NE(help->out.find("\n  " + std::string(option) + " "), std::string::npos)
        << option << " is not listed in:\n"
        << help->out;
  }
  EXPECT_NE(help->out.find("Any other argument is ignored."), std::string::npos) << help->out;
  // It says what the program is, by the name its windows carry, and which workspace it serves.
  EXPECT_NE(help->out.find("\nMorvane Desktop hosts the Morvane calling workspace"),
            std::string::npos)
      << help->out;
  EXPECT_NE(help->out.find("\nWorkspace: " + std::string(identity::kWorkspaceOrigin) + "\n"),
            std::string::npos)
      << help->out;
  EXPECT_EQ(help->status, 0);
}

}  // namespace
}  // namespace morvane::app
