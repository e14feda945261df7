// Installing a held update through the settings page's commands: what the installer is given,
// what happens to the program, and what a failure leaves.
#include <gtest/gtest.h>

#include "controls/messages.hpp"
#include "support/started_app.hpp"
#include "updates/install.hpp"

namespace morvane::updates {
namespace {

using platform::InstallerKind;
using namespace std::literals;

// The table fixes how many leading bytes each kind needs: "MZ" is settled by two, while "PK" alone
// is not an archive until two more bytes follow. Since the lengths matter, a recogniser has to
// cope with input shorter than the signature it compares, down to no bytes at all.
TEST(InstallerKind, FromTheFirstBytes) {
  struct Row {
    // The sv suffix matters here: it keeps the literal's full length, so "MZ\x90\0" is four bytes.
    // A view built from a plain char pointer would stop before the NUL.
    std::string_view bytes;
    std::optional<InstallerKind> kind;
  };
  // The ELF row is written as two adjacent literals because E is a hexadecimal digit: "\x7FELF" in
  // one piece would take the E into the escape. The two Debian rows show the first member's name
  // accepted both with padding spaces and with a closing slash.
  const Row rows[] = {
      {"MZ\x90\0"sv, InstallerKind::kWindowsExecutable},
      {"MZ"sv, InstallerKind::kWindowsExecutable},
      {"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1rest"sv, InstallerKind::kWindowsInstallerPackage},
      {"\xD0\xCF\x11\xE0\xA1\xB1\x1A"sv, std::nullopt},  // one byte short of the signature
      {"PK\3\4"sv, InstallerKind::kZipArchive},
      {"PK\5\6"sv, InstallerKind::kZipArchive},
      {"PK\7\x08"sv, InstallerKind::kZipArchive},
      {"PK\1\2"sv, std::nullopt},  // a central-directory record cannot start an archive
      {"PK"sv, std::nullopt},
      {"\x7F"
       "ELF\2\1"sv,
       InstallerKind::kElfExecutable},
      {"#!/bin/sh\n"sv, InstallerKind::kScript},
      {"!<arch>\ndebian-binary   1342943816  0     0     100644  4         `\n2.0\n"sv,
       InstallerKind::kDebianPackage},
      {"!<arch>\ndebian-binary/  "sv, InstallerKind::kDebianPackage},
      {"!<arch>\ncontrol.tar.gz  "sv, std::nullopt},  // an archive, but no package
      {"!<arch>\n"sv, std::nullopt},
      {"mz"sv, std::nullopt},
      {"M"sv, std::nullopt},
      {""sv, std::nullopt},
      {"<html>"sv, std::nullopt},
  };
  for (const auto& row : rows) {
    // PrintToString escapes the unprintable bytes, so a failing row can be told apart in the log.
    SCOPED_TRACE(::testing::PrintToString(std::string(row.bytes)));
    const auto buffer = test_support::buffer_of(row.bytes);
    EXPECT_EQ(installer_kind(buffer.bytes()), row.kind);
  }
}

// The expected order is the mode's flag, /UPDATE, /R, then /ARGS and the program's own arguments.
// "basicUi" has neither a mode flag nor /R. Whatever follows /ARGS belongs to the program, so an
// installer flag added after it would be taken for one of the program's arguments.
TEST(InstallerArguments, ModeFlagsThenTheProgramsOwnArguments) {
  using Args = std::vector<std::string>;
  // A space, quotes, a backslash and an empty string must come through as separate, unchanged
  // elements: no quoting or joining is done at this stage.
  const Args own{"--startup", "a b", "\"quoted\"", "back\\slash", ""};
  struct Row {
    std::string_view mode;
    Args expected;
  };
  const Row rows[] = {
      {"passive",
       {"/P", "/UPDATE", "/R", "/ARGS", "--startup", "a b", "\"quoted\"", "back\\slash", ""}},
      {"quiet",
       {"/S", "/UPDATE", "/R", "/ARGS", "--startup", "a b", "\"quoted\"", "back\\slash", ""}},
      {"basicUi", {"/UPDATE", "/ARGS", "--startup", "a b", "\"quoted\"", "back\\slash", ""}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.mode);
    EXPECT_EQ(installer_arguments(row.mode, own), row.expected);
  }
  // Without arguments of its own the list still ends in /ARGS.
  EXPECT_EQ(installer_arguments("passive", {}), (Args{"/P", "/UPDATE", "/R", "/ARGS"}));
  // Modes are matched with their case, and an unknown one is an error rather than a fall back to
  // some default.
  EXPECT_EQ(installer_arguments("Passive", own), std::unexpected(InstallError::kUnknownMode));
}

// Tests put an update into the shared state with hold(), send a command as a named window through
// app.call, then read what the platform side recorded: starter.started for the starts tried,
// exit_status for an exit through the event loop, ended_with for a process ended directly, and
// cleanups for the pre-exit clean-up.
class Install : public test_support::StartedApp {
 protected:
  void SetUp() override {
    StartedApp::SetUp();
    app.tasks.run_all();
    app.args = {"--startup"};
  }
  // Writes the update straight into the state, so no check or download has to run first. The lock
  // is a temporary that ends with the statement, which leaves it free for the command that
  // follows.
  void hold(std::string_view installer) {
    *state->pending_update.lock() = state::PendingUpdate{
        {"0.2.0", "https://workspace.morvane.test/desktop-updates/pilot/a_x64-setup.exe", "sig"},
        test_support::buffer_of(installer)};
  }
  bool held() { return state->pending_update.lock()->has_value(); }
};

TEST_F(Install, NothingHeldIsRefusedAndQuitExits) {
  EXPECT_EQ(app.call("desktop", "install_update"),
            platform::Reply(std::unexpected(std::string(controls::kNoVerifiedUpdate))));
  // A refused installation leaves the program running; quitting with nothing held, below, is an
  // ordinary exit.
  EXPECT_FALSE(app.exit_status.has_value());
  EXPECT_TRUE(app.starter.started.empty());
  EXPECT_EQ(app.call("desktop", "quit_app"), platform::Reply("null"));
  EXPECT_EQ(app.exit_status, 0);
  EXPECT_TRUE(app.starter.started.empty());
  EXPECT_EQ(app.cleanups, 0);
}

TEST_F(Install, TheHeldInstallerIsStartedFromAPrivateFileAndTheProgramEnds) {
  // The s suffix keeps the NUL inside the string, and with \xFF at the end the content comparison
  // below would notice a copy that stops at a NUL or treats the bytes as text.
  const std::string installer = "MZ\x90\0installer bytes\xFF"s;
  for (const std::string_view command : {"install_update"sv, "quit_app"sv}) {
    SCOPED_TRACE(command);
    // The records are cleared so that this pass is judged by its own start. The clean-up count is
    // left to run on, which is why the total after both commands is 2.
    app.starter.started.clear();
    app.ended_with.reset();
    hold(installer);
    (void)app.call("desktop", std::string(command));
    // An ASSERT, because front() on an empty vector is undefined.
    ASSERT_EQ(app.starter.started.size(), 1u);
    const auto& start = app.starter.started.front();
    EXPECT_EQ(start.kind, InstallerKind::kWindowsExecutable);
    EXPECT_EQ(start.program.extension(), ".exe");
    EXPECT_EQ(std::string(start.content.begin(), start.content.end()), installer);
    EXPECT_EQ(start.args, (std::vector<std::string>{"/P", "/UPDATE", "/R", "/ARGS", "--startup"}));
    // The folder is this user's alone; the pre-exit clean-up ran once the start had succeeded,
    // and the end came with status 0 rather than through the event loop.
    EXPECT_EQ(std::filesystem::status(start.program.parent_path()).permissions() &
                  std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    EXPECT_EQ(app.ended_with, 0);
    EXPECT_FALSE(app.exit_status.has_value());
    // cleanups_before is the count at the moment of the start: 0 then 1 afterwards in the first
    // pass, 1 then 2 in the second. A clean-up run before the start would make both sides differ.
    EXPECT_EQ(start.cleanups_before + 1, app.cleanups);
    // After a successful start the file stays for the installer to read, so the test has to remove
    // the folder itself.
    std::filesystem::remove_all(start.program.parent_path());
  }
  EXPECT_EQ(app.cleanups, 2);
}

TEST_F(Install, APackageIsHandedOverWithTheArgumentsToStartTheProgramAgain) {
  const std::string package = "!<arch>\ndebian-binary   0  0  0  100644  4  `\n2.0\n";
  hold(package);
  // The argument with spaces must arrive as one element, not three.
  app.args = {"--startup", "notes for today"};
  (void)app.call("desktop", "install_update");
  ASSERT_EQ(app.starter.started.size(), 1u);
  const auto& start = app.starter.started.front();
  EXPECT_EQ(start.kind, InstallerKind::kDebianPackage);
  // No installer flags: the package tool takes none, and the program starts again as it was.
  EXPECT_EQ(start.args, (std::vector<std::string>{"--startup", "notes for today"}));
  EXPECT_EQ(start.program.extension(), ".deb");
  EXPECT_EQ(std::string(start.content.begin(), start.content.end()), package);
  // Exactly read and write for the owner: the package is data for another tool, so an execute bit
  // would fail this as well.
  EXPECT_EQ(std::filesystem::status(start.program).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(app.ended_with, 0);
  std::filesystem::remove_all(start.program.parent_path());
}

TEST_F(Install, AFailedInstallationKeepsTheUpdateAndCanBeRetried) {
  hold("#!/bin/sh\nexit 0\n");
  *state->update_status.lock() = "Version 0.2.0 downloaded and verified.";
  // A failing starter still records the attempt, so the two calls below leave two entries to
  // inspect.
  app.starter.fail = true;
  const platform::Reply failed(std::unexpected(std::string(controls::kUpdateInstallationFailed)));
  EXPECT_EQ(app.call("desktop", "install_update"), failed);
  EXPECT_EQ(app.call("desktop", "install_update"), failed);
  EXPECT_FALSE(app.exit_status.has_value());
  EXPECT_FALSE(app.ended_with.has_value());
  // The program stays the running instance: nothing of an exit has been done.
  EXPECT_EQ(app.cleanups, 0);
  EXPECT_TRUE(held());
  EXPECT_EQ(*state->update_status.lock(), "Version 0.2.0 downloaded and verified.");
  ASSERT_EQ(app.starter.started.size(), 2u);
  // Both tries had the same bytes; neither left its temporary file behind.
  for (const auto& start : app.starter.started) {
    EXPECT_EQ(start.kind, InstallerKind::kScript);
    EXPECT_EQ(std::string(start.content.begin(), start.content.end()), "#!/bin/sh\nexit 0\n");
    // The whole private folder has to be gone, not just the file in it.
    EXPECT_FALSE(std::filesystem::exists(start.program.parent_path()));
  }

  app.starter.fail = false;
  (void)app.call("desktop", "install_update");
  EXPECT_EQ(app.ended_with, 0);
  // The last entry is the third start, the one that succeeded and therefore kept its folder.
  std::filesystem::remove_all(app.starter.started.back().program.parent_path());
}

// The same failures that make install_update report an error must not stop quit_app: it answers
// "null" and exits in both rows.
TEST_F(Install, QuittingWhenTheHeldUpdateCannotStartStillQuits) {
  struct Row {
    const char* name;
    std::string installer;
    bool start_fails;
  };
  const Row rows[] = {
      {"the start fails", "#!/bin/sh\nexit 0\n", true},
      {"a kind no system starts", "<html>not an installer</html>", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Without the reset the second row would pass on the first row's exit status.
    app.exit_status.reset();
    app.starter.started.clear();
    hold(row.installer);
    app.starter.fail = row.start_fails;
    EXPECT_EQ(app.call("desktop", "quit_app"), platform::Reply("null"));
    // An orderly exit with status 0, through the event loop as with nothing held; the process was
    // not ended from under it, and no pre-exit clean-up ran early.
    EXPECT_EQ(app.exit_status, 0);
    EXPECT_FALSE(app.ended_with.has_value());
    EXPECT_EQ(app.cleanups, 0);
    // A failed start was at least tried and is recorded once; content of no known kind never gets
    // as far as the starter.
    EXPECT_EQ(app.starter.started.size(), row.start_fails ? 1u : 0u);
  }
}

// The starter is not told to fail here, so the error can come only from the kind check that
// precedes it. The update stays held all the same.
TEST_F(Install, AnInstallerOfNoKnownKindIsNeverStarted) {
  hold("<html>not an installer</html>");
  EXPECT_EQ(app.call("desktop", "install_update"),
            platform::Reply(std::unexpected(std::string(controls::kUpdateInstallationFailed))));
  EXPECT_TRUE(app.starter.started.empty());
  EXPECT_EQ(app.cleanups, 0);
  EXPECT_TRUE(held());
}

TEST_F(Install, OnlyTheLocalPageMayInstallOrQuit) {
  // Two bytes are enough to count as a Windows executable, so the refusals below are due to the
  // calling window and not to the content.
  hold("MZ");
  const auto workspace = open_workspace_window();
  for (const std::string_view command : {"install_update"sv, "quit_app"sv, "check_updates"sv}) {
    SCOPED_TRACE(command);
    EXPECT_FALSE(app.call("workspace", std::string(command)));
  }
  EXPECT_TRUE(app.starter.started.empty());
  EXPECT_FALSE(app.exit_status.has_value());
  // Had check_updates run, it would have left a request here.
  EXPECT_TRUE(app.updates.requests_made().empty());
}

}  // namespace
}  // namespace morvane::updates
