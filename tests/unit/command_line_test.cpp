#include "app/command_line.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "identity/identity.hpp"

namespace morvane::app {
namespace {

using enum CommandLineAction;

struct Row {
  std::vector<std::string_view> args;
  CommandLine expected;
};

TEST(CommandLine, EachArgumentListDecidesOneAction) {
  const std::vector<Row> rows{
      {{}, {kRun, {}}},
      {{"--startup"}, {kRun, {}}},
      {{"--startup", "--startup"}, {kRun, {}}},
      // Arguments that are not options of the program's form are left alone, as before.
      {{"-h"}, {kRun, {}}},
      {{"-"}, {kRun, {}}},
      {{"https://workspace.example/calls"}, {kRun, {}}},
      {{"startup"}, {kRun, {}}},
      {{"--help"}, {kPrintHelp, {}}},
      {{"--version"}, {kPrintVersion, {}}},
      {{"--startup", "--version"}, {kPrintVersion, {}}},
      {{"anything", "--help"}, {kPrintHelp, {}}},
      // The first argument asking for an answer decides.
      {{"--version", "--help"}, {kPrintVersion, {}}},
      {{"--help", "--version"}, {kPrintHelp, {}}},
      {{"--version", "--bogus"}, {kPrintVersion, {}}},
      {{"--bogus", "--version"}, {kRefuse, "--bogus"}},
      {{"--bogus"}, {kRefuse, "--bogus"}},
      {{"--startup", "--verbose", "--quiet"}, {kRefuse, "--verbose"}},
      // Only the exact spellings are the program's own.
      {{"--Help"}, {kRefuse, "--Help"}},
      {{"--version=1"}, {kRefuse, "--version=1"}},
      {{"--startup=yes"}, {kRefuse, "--startup=yes"}},
      {{"--help "}, {kRefuse, "--help "}},
      {{"---help"}, {kRefuse, "---help"}},
      // After "--" nothing is an option.
      {{"--", "--bogus"}, {kRun, {}}},
      {{"--", "--version"}, {kRun, {}}},
      {{"--startup", "--", "--help"}, {kRun, {}}},
  };
  for (const auto& row : rows) {
    std::string shown;
    for (const auto argument : row.args) shown += " '" + std::string(argument) + "'";
    EXPECT_EQ(read_command_line(row.args), row.expected) << "arguments:" << shown;
  }
}

TEST(CommandLine, RunningPrintsNothing) {
  EXPECT_EQ(answer({kRun, {}}), std::nullopt);
}

TEST(CommandLine, VersionIsTheProductNameAndVersionOnOneLine) {
  const auto version = answer({kPrintVersion, {}});
  ASSERT_TRUE(version);
  EXPECT_EQ(version->out, "Morvane " + std::string(identity::kVersion) + "\n");
  EXPECT_EQ(version->err, "");
  EXPECT_EQ(version->status, 0);
}

TEST(CommandLine, HelpNamesEveryAcceptedArgument) {
  const auto help = answer({kPrintHelp, {}});
  ASSERT_TRUE(help);
  EXPECT_TRUE(help->out.starts_with("Usage: morvane-desktop ")) << help->out;
  for (const std::string_view option : {"--startup", "--help", "--version"}) {
    EXPECT_NE(help->out.find("\n  " + std::string(option) + " "), std::string::npos)
        << option << " is not listed in:\n"
        << help->out;
  }
  EXPECT_EQ(help->err, "");
  EXPECT_EQ(help->status, 0);
}

TEST(CommandLine, RefusalNamesTheOptionOnStandardErrorWithUsageStatus) {
  const auto refusal = answer({kRefuse, "--bogus"});
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->out, "");
  EXPECT_EQ(refusal->err,
            "morvane-desktop: unrecognised option '--bogus'\n"
            "Try 'morvane-desktop --help' for the accepted arguments.\n");
  EXPECT_EQ(refusal->status, 2);
}

}  // namespace
}  // namespace morvane::app
