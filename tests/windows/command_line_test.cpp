// Windows command-line quoting and the command that starts a downloaded installer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/common/windows_command_line.hpp"

namespace morvane::platform::common {
namespace {

using platform::ErrorKind;
using platform::InstallerKind;

// Quotes appear when an argument is empty or holds a space, tab, line break or quote. Backslashes
// are literal except in front of a quote, so they are doubled there alone.
TEST(WindowsCommandLine, QuotesWhatTheRunTimeWouldSplitOrStrip) {
  struct Row {
    std::string_view arg, quoted;
  };
  const Row rows[] = {
      {"--startup", "--startup"},
      {"", R"("")"},
      {"two words", R"("two words")"},
      {"tab\there", "\"tab\there\""},
      {"line\nbreak", "\"line\nbreak\""},
      {R"(say "hi")", R"("say \"hi\"")"},
      {R"(")", R"("\"")"},
      {R"(C:\Program Files\)", R"("C:\Program Files\\")"},
      {R"(C:\dir\file)", R"(C:\dir\file)"},
      {R"(trailing\)", R"(trailing\)"},
      {R"(a\\"b)", R"("a\\\\\"b")"},
      {R"(\")", R"("\\\"")"},
      {"caf\xc3\xa9 au lait", "\"caf\xc3\xa9 au lait\""},
  };
  for (const auto& row : rows) EXPECT_EQ(quote_windows_argument(row.arg), row.quoted) << row.arg;
}

// An empty argument has to survive as a pair of quotes, or every argument after it would move up
// one place. No arguments at all give an empty string.
TEST(WindowsCommandLine, JoinsWithSingleSpaces) {
  const std::vector<std::string> args{"/P", "/UPDATE", "/R", "/ARGS", "--startup", "", "a b"};
  EXPECT_EQ(join_windows_arguments(args), R"(/P /UPDATE /R /ARGS --startup "" "a b")");
  EXPECT_EQ(join_windows_arguments({}), "");
  const std::vector<std::string> empty_first{"", "x"};
  EXPECT_EQ(join_windows_arguments(empty_first), R"("" x)");
}

// The program path comes back unquoted despite its space, apart from the argument string. For a
// package the path is itself an argument of msiexec.exe, so it is quoted, and the caller's
// arguments are dropped in favour of /passive.
TEST(InstallerCommand, RunsAnExecutableOrHandsAPackageToMsiexec) {
  const std::string setup = R"(C:\Users\Ann Lee\AppData\Local\Temp\Morvane_x64-setup.exe)";
  const std::vector<std::string> args{"/P", "/UPDATE", "/R", "/ARGS", "--startup"};
  EXPECT_EQ(windows_installer_command(InstallerKind::kWindowsExecutable, setup, args),
            (InstallerCommand{setup, "/P /UPDATE /R /ARGS --startup"}));
  const std::string package = R"(C:\Users\Ann Lee\AppData\Local\Temp\Morvane.msi)";
  EXPECT_EQ(windows_installer_command(InstallerKind::kWindowsInstallerPackage, package, args),
            (InstallerCommand{"msiexec.exe", "/i \"" + package + "\" /passive"}));
}

// The refusal follows from the kind alone and comes back as an error value, not as an empty
// command.
TEST(InstallerCommand, RefusesWhatWindowsDoesNotRun) {
  for (const auto kind : {InstallerKind::kZipArchive, InstallerKind::kElfExecutable,
                          InstallerKind::kScript, InstallerKind::kDebianPackage}) {
    const auto command = windows_installer_command(kind, "/tmp/installer", {});
    ASSERT_FALSE(command.has_value());
    EXPECT_EQ(command.error().kind, ErrorKind::kRefused);
  }
}

}  // namespace
}  // namespace morvane::platform::common
