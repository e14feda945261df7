// Starting a downloaded installer on Linux, for real: what reaches it, and what cannot start.
#include "backends/posix/installer_starter.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

// POSIX leaves it to the program to declare this; posix_spawn below passes it on so that the child
// gets this process's environment.
extern char** environ;

#include "app/lifecycle.hpp"
#include "controls/messages.hpp"
#include "state/desktop_state.hpp"
#include "support/fake_platform.hpp"
#include "support/temp_dir.hpp"

namespace morvane::backends::posix {
namespace {

namespace fs = std::filesystem;
using platform::ErrorKind;
using platform::InstallerKind;

// Waits for a file the started installer writes last; the installer runs detached, so its end is
// not ours to wait for.
std::string wait_for_file(const fs::path& path) {
  // Waits about ten seconds at most (500 times 20 ms), then reads whatever is there, leaving it to
  // the caller's comparison to report a missing record.
  for (int i = 0; i < 500 && !fs::exists(path); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return test_support::read_file(path);
}

// Returns without a word when the time is up, so the caller has to check for itself that the path
// is gone.
void wait_gone(const fs::path& path) {
  for (int i = 0; i < 500 && fs::exists(path); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// A stand-in tool: writes its arguments, one per line, to `record` in one step, then runs `rest`.
std::string recorder(const fs::path& record, std::string_view rest = "") {
  // The rename makes the record appear only when complete, and `rest` runs after it, so a tool
  // that fails or hands over to another has already left its record. The paths stand in single
  // quotes and so must not contain one.
  return "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record.string() + ".part'\nmv '" +
         record.string() + ".part' '" + record.string() + "'\n" + std::string(rest);
}

// Starts real programs from a temporary folder of the test's own, with a starter left at its
// default settings.
class InstallerStarter : public ::testing::Test {
 protected:
  // There is one script per test at a time: each call overwrites "installer".
  fs::path script(std::string_view body, fs::perms perms = fs::perms::owner_all) {
    const auto path = dir.path() / "installer";
    test_support::write_file(path, body);
    fs::permissions(path, perms);
    return path;
  }
  test_support::TempDir dir;
  PosixInstallerStarter starter;
};

TEST_F(InstallerStarter, EachArgumentArrivesWholeInASessionOfItsOwn) {
  const auto record = dir.path() / "record";
  // The arguments are bracketed so that empty ones and line breaks stay visible. The shell's
  // session id, field 6 of its /proc stat line, goes last, and the rename then publishes the
  // finished record.
  const auto program = script(
      "#!/bin/sh\n"
      "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > '" +
      record.string() +
      ".part'\n"
      "cut -d' ' -f6 /proc/$$/stat >> '" +
      record.string() +
      ".part'\n"
      "mv '" +
      record.string() + ".part' '" + record.string() + "'\n");
  // Holds an empty argument, spaces, quotes, a backslash, a variable and a line break, each of
  // which would be altered by a shell or by splitting a joined command line.
  const std::vector<std::string> args{"/P",        "/UPDATE",   "/R",         "/ARGS",
                                      "--startup", "two words", "\"quoted\"", "back\\slash",
                                      "",          "$HOME",     "line\nbreak"};
  ASSERT_TRUE(starter.start(InstallerKind::kScript, program, args));
  const std::string seen = wait_for_file(record);
  const std::string expected_args =
      "[/P]\n[/UPDATE]\n[/R]\n[/ARGS]\n[--startup]\n[two words]\n[\"quoted\"]\n[back\\slash]\n[]\n"
      "[$HOME]\n[line\nbreak]\n";
  // The session number is cut out by the length of this prefix, so the test cannot go on without
  // it.
  ASSERT_TRUE(seen.starts_with(expected_args)) << seen;
  // Its own session: the installer outlives this process and no terminal of ours holds it.
  const auto session = std::stol(seen.substr(expected_args.size()));
  EXPECT_NE(session, static_cast<long>(::getsid(0)));
}

TEST_F(InstallerStarter, WhatCannotStartIsAFailure) {
  struct Row {
    const char* name;
    InstallerKind kind;
    std::function<fs::path()> make;
    ErrorKind expected;
  };
  // Each file is made just before its row runs, as the scripts share one path. A script whose
  // interpreter is missing gives the same system error as a missing file. The Windows and archive
  // rows hold a runnable script, which shows that the kind alone leads to the refusal.
  const Row rows[] = {
      {"no such file", InstallerKind::kElfExecutable, [this] { return dir.path() / "missing"; },
       ErrorKind::kNotFound},
      {"interpreter missing", InstallerKind::kScript,
       [this] { return script("#!/nonexistent/shell\n"); }, ErrorKind::kNotFound},
      {"a folder", InstallerKind::kElfExecutable,
       [this] {
         // The system answers an attempt to execute a folder with a permission error, not with
         // "not found".
         fs::create_directory(dir.path() / "folder");
         return dir.path() / "folder";
       },
       ErrorKind::kAccessDenied},
      {"not an executable file format", InstallerKind::kElfExecutable,
       [this] {
         // Splitting the literal keeps the E out of the hexadecimal escape before it. The content
         // begins like an ELF file but has no usable header.
         return script(
             "\x7F"
             "ELF but not really");
       },
       ErrorKind::kFailed},
      {"a Windows executable", InstallerKind::kWindowsExecutable,
       [this] { return script("#!/bin/sh\n"); }, ErrorKind::kRefused},
      {"a Windows Installer package", InstallerKind::kWindowsInstallerPackage,
       [this] { return script("#!/bin/sh\n"); }, ErrorKind::kRefused},
      {"an archive", InstallerKind::kZipArchive, [this] { return script("#!/bin/sh\n"); },
       ErrorKind::kRefused},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto result = starter.start(row.kind, row.make(), std::vector<std::string>{"/P"});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, row.expected) << result.error().message;
  }
}

// The program's own package, installed by stand-ins for apt-get and pkexec that record how they
// were called; the program started again is a stand-in that records its arguments. dpkg-query's
// stand-in records its arguments and answers what `answer` last gave it.
class PackageInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir.path() / "bin");
    fs::create_directories(folder());
    // Exits with the number in "apt-status", or with 0 while no such file exists, so a test makes
    // the installation fail just by writing that file.
    tool("bin/apt-get",
         recorder(record("apt-get"), "exit $(cat '" + (dir.path() / "apt-status").string() +
                                         "' 2>/dev/null || echo 0)\n"));
    tool("bin/pkexec", recorder(record("pkexec"), "exec \"$@\"\n"));
    tool("morvane-desktop", recorder(record("program")));
    // Reads the answer and its status at each call, so that `answer` can change them after the
    // tool has been written.
    tool("bin/dpkg-query",
         recorder(record("dpkg-query"), "cat '" + answer_file().string() + "'\nexit $(cat '" +
                                            answer_file().string() + ".status')\n"));
    answer(owner_line());
    test_support::write_file(folder() / "morvane-update.deb", "!<arch>\ndebian-binary");
    system.shell = "/bin/sh";
    system.apt_get = dir.path() / "bin/apt-get";
    // The first candidate does not exist, so an installation that gets through also shows that the
    // search goes on to the next one.
    system.pkexec = {dir.path() / "bin/no-pkexec", dir.path() / "bin/pkexec"};
    system.dpkg_query = dir.path() / "bin/dpkg-query";
    system.program = program();
    system.as_root = false;
    system.ending_process = 0;  // gone already
  }
  void tool(std::string_view name, std::string_view body) {
    test_support::write_file(dir.path() / name, body);
    fs::permissions(dir.path() / name, fs::perms::owner_all);
  }
  // What dpkg-query answers for a file of the installed package.
  std::string owner_line() { return "morvane-desktop: " + program().string() + "\n"; }
  // Replaces both the text and the exit status, so a plain answer(text) also clears a failure set
  // earlier.
  void answer(std::string_view text, int status = 0) {
    test_support::write_file(answer_file(), text);
    test_support::write_file(answer_file().string() + ".status", std::to_string(status));
  }
  fs::path answer_file() { return dir.path() / "dpkg-answer"; }
  fs::path record(std::string_view tool_name) {
    return dir.path() / (std::string(tool_name) + ".record");
  }
  // Holds nothing but the package, and is expected to disappear as a whole once an installation
  // has been tried. The records lie outside it and survive.
  fs::path folder() { return dir.path() / "private"; }
  fs::path package() { return folder() / "morvane-update.deb"; }
  fs::path program() { return dir.path() / "morvane-desktop"; }
  // Builds a new starter at each call, so changes made to `system` beforehand take effect. Success
  // means only that the installation was started; its outcome shows in the records and in the
  // package's folder.
  std::expected<void, platform::Error> install(std::vector<std::string> args) {
    return PosixInstallerStarter(system).start(InstallerKind::kDebianPackage, package(), args);
  }
  // The arguments as `recorder` writes them, one per line. The lock option lets apt wait up to 300
  // seconds for another package tool to finish instead of failing at once.
  std::string apt_line() {
    return "install\n-y\n-q\n-o\nDPkg::Lock::Timeout=300\n" + package().string() + "\n";
  }

  test_support::TempDir dir;
  // SetUp fills in most settings but not the time limit for dpkg-query, which stays at its default
  // unless a test sets it.
  PackageSystem system;
};

TEST_F(PackageInstall, AsRootAptGetInstallsItThenTheProgramStartsAgainWithItsArguments) {
  system.as_root = true;
  ASSERT_TRUE(install({"--startup", "two words"}));
  // The program starts last, so once its record is there the other records are complete and can be
  // read without waiting.
  EXPECT_EQ(wait_for_file(record("program")), "--startup\ntwo words\n");
  EXPECT_EQ(test_support::read_file(record("apt-get")), apt_line());
  EXPECT_FALSE(fs::exists(record("pkexec")));
  // dpkg is asked which package holds the program, with no shell between.
  EXPECT_EQ(test_support::read_file(record("dpkg-query")), "-S\n" + program().string() + "\n");
  // The package's private folder goes once it is installed.
  EXPECT_FALSE(fs::exists(folder()));
}

TEST_F(PackageInstall, OtherwiseThroughPkexec) {
  ASSERT_TRUE(install({}));
  EXPECT_EQ(wait_for_file(record("program")), "\n");  // printf's one empty line for no arguments
  // pkexec gives its command a fresh, minimal environment, so the variable has to travel as an
  // argument to env. The apt-get call after it is the same one that root makes.
  EXPECT_EQ(test_support::read_file(record("pkexec")),
            "env\nDEBIAN_FRONTEND=noninteractive\n" + system.apt_get.string() + "\n" + apt_line());
  EXPECT_EQ(test_support::read_file(record("apt-get")), apt_line());
}

TEST_F(PackageInstall, AFailedInstallationStartsNothingAgain) {
  test_support::write_file(dir.path() / "apt-status", "100");
  // Starting still succeeds, because apt-get fails only later, in the detached session.
  ASSERT_TRUE(install({"--startup"}));
  // Shows that apt-get really was run, so that the missing program record below is due to its
  // failure and not to nothing having happened.
  wait_for_file(record("apt-get"));
  wait_gone(folder());
  EXPECT_FALSE(fs::exists(folder()));
  // The session ends right after removing the folder when apt-get failed.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(fs::exists(record("program")));
}

TEST_F(PackageInstall, TheProgramStartsAgainOnlyOnceTheOldProcessHasEnded) {
  system.as_root = true;
  pid_t old = 0;
  char sleep_path[] = "/bin/sleep";
  char forever[] = "600";
  char* argv[] = {sleep_path, forever, nullptr};
  // posix_spawn returns an error number rather than setting errno, so 0 is the only success.
  // `sleep` stands in for the old process and would run for ten minutes.
  ASSERT_EQ(posix_spawn(&old, sleep_path, nullptr, nullptr, argv, environ), 0);
  // However the test ends, the stand-in for the old process does not outlive it.
  struct Reaper {
    // Set only after the spawn has been asserted; with 0, kill would signal this test's whole
    // process group.
    pid_t pid;
    // A second kill after the test's own does no harm: until waitpid collects the child, its
    // process id cannot be given to another process.
    ~Reaper() {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  } reaper{old};
  system.ending_process = old;
  ASSERT_TRUE(install({"--startup"}));
  wait_for_file(record("apt-get"));
  // The folder goes once apt-get has finished, so from here on only the old process holds the
  // restart back.
  wait_gone(folder());
  // Installed, and waiting: the old process is still there.
  EXPECT_FALSE(fs::exists(record("program")));
  // Ended but not yet reaped by its parent counts as ended.
  ASSERT_EQ(::kill(old, SIGKILL), 0);
  // The killed child is collected only when `reaper` is destroyed, so it is still a zombie here. A
  // plain kill(pid, 0) would go on finding it.
  EXPECT_EQ(wait_for_file(record("program")), "--startup\n");
}

TEST_F(PackageInstall, RefusedWhenItCannotOrMustNotBeInstalled) {
  const std::string program_path = program().string();
  // Its first line is the very answer that would be accepted, so it is refused only if reading
  // goes on past that line, and the test ends only if reading has a bound.
  tool("bin/endless", "#!/bin/sh\nexec yes '" + owner_line() + "'\n");
  tool("bin/silent", "#!/bin/sh\nexec sleep 600\n");
  struct Row {
    const char* name;
    // Changes the row's copy of the settings, or the shared answer files through `answer`.
    std::function<void(PackageSystem&)> change;
    ErrorKind expected;
  };
  // The expected kinds fall in two groups: kNotFound when there is no usable way to become root,
  // and kRefused when dpkg does not confirm that the program belongs to its package. For the
  // latter the whole output has to equal the one owner line and the status has to be 0.
  const Row rows[] = {
      {"neither root nor pkexec", [](PackageSystem& s) { s.pkexec = {"/nonexistent/pkexec"}; },
       ErrorKind::kNotFound},
      {"pkexec not executable",
       [this](PackageSystem& s) {
         fs::permissions(dir.path() / "bin/pkexec", fs::perms::owner_read);
         s.pkexec = {dir.path() / "bin/pkexec"};
       },
       ErrorKind::kNotFound},
      {"a program the package does not hold",
       [this](PackageSystem& s) { s.program = dir.path() / "bin/morvane-desktop"; },
       ErrorKind::kRefused},
      {"no package holds it", [this](PackageSystem&) { answer("", 1); }, ErrorKind::kRefused},
      {"another package holds it",
       [&](PackageSystem&) { answer("other-package: " + program_path + "\n"); },
       ErrorKind::kRefused},
      {"a package whose name only begins with the program's",
       [&](PackageSystem&) { answer("morvane-desktop-data: " + program_path + "\n"); },
       ErrorKind::kRefused},
      {"held by two packages",
       [&](PackageSystem&) { answer("morvane-desktop, other-package: " + program_path + "\n"); },
       ErrorKind::kRefused},
      {"diverted by another package",
       [&](PackageSystem&) {
         // The owner line is there as the last of three, so looking for a matching line would
         // wrongly accept this; only comparing the whole output refuses it.
         answer("diversion by other-package from: " + program_path +
                "\ndiversion by other-package to: " + program_path + ".real\n" + owner_line());
       },
       ErrorKind::kRefused},
      {"the line and more", [&](PackageSystem&) { answer(owner_line() + owner_line()); },
       ErrorKind::kRefused},
      {"the line without its end",
       [&](PackageSystem&) { answer("morvane-desktop: " + program_path); }, ErrorKind::kRefused},
      {"the line with a failure status", [&](PackageSystem&) { answer(owner_line(), 2); },
       ErrorKind::kRefused},
      {"no dpkg-query", [](PackageSystem& s) { s.dpkg_query = "/nonexistent/dpkg-query"; },
       ErrorKind::kRefused},
      {"an answer that never ends",
       [this](PackageSystem& s) { s.dpkg_query = dir.path() / "bin/endless"; },
       ErrorKind::kRefused},
      {"no answer in time",
       [this](PackageSystem& s) {
         s.dpkg_query = dir.path() / "bin/silent";
         s.dpkg_query_time_limit = std::chrono::milliseconds(200);
       },
       ErrorKind::kRefused},
      // dpkg-query would read it as a pattern; it is refused even where the answer fits.
      {"a pattern in the program's path",
       [this](PackageSystem& s) {
         // The answer is made to fit the changed path, so the refusal must come from the brackets
         // in the path and not from a mismatch.
         s.program = dir.path() / "bin[1]" / "morvane-desktop";
         answer("morvane-desktop: " + s.program.string() + "\n");
       },
       ErrorKind::kRefused},
      {"a relative path",
       [this](PackageSystem& s) {
         // Here too the answer fits, leaving the relative path as the only reason to refuse.
         s.program = "morvane-desktop";
         answer("morvane-desktop: morvane-desktop\n");
       },
       ErrorKind::kRefused},
      {"program unknown", [](PackageSystem& s) { s.program.clear(); }, ErrorKind::kRefused},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The answer files are shared by all rows, unlike the settings copied below, so the accepted
    // answer is put back before each change.
    answer(owner_line());
    PackageSystem changed = system;
    changed.as_root = false;
    row.change(changed);
    const auto result = PosixInstallerStarter(changed).start(InstallerKind::kDebianPackage,
                                                             package(), std::vector<std::string>{});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, row.expected) << result.error().message;
    // A refusal comes before any tool that could alter the system has run, and it leaves the
    // package file where it was.
    EXPECT_FALSE(fs::exists(record("apt-get")));
    EXPECT_FALSE(fs::exists(record("pkexec")));
    EXPECT_TRUE(fs::exists(package()));
  }
}

// The same refusals as the program's settings page meets them: "Restart to update" answers the
// installation failure, the update stays held for another try and nothing of an exit happens;
// "Quit Morvane" quits all the same, having installed nothing.
class PackageInstallFromThePage : public PackageInstall {
 protected:
  void SetUp() override {
    PackageInstall::SetUp();
    app.path_service.dir = dir.path() / "config";
    ASSERT_EQ(app::run_desktop(app, {}), 0);
    // Fetched after the start and checked at once, since the test below dereferences it
    // throughout.
    state = app.state<state::DesktopState>();
    ASSERT_NE(state, nullptr);
    // Runs the work queued during the start, so that none of it is left to interfere with the
    // calls a test makes.
    app.tasks.run_all();
    app.args = {"--startup"};
  }
  test_support::FakeApp app;
  // The member has the same name as the namespace; state::PendingUpdate still finds the namespace,
  // because a name before "::" is never looked up as a variable.
  std::shared_ptr<state::DesktopState> state;
};

TEST_F(PackageInstallFromThePage, WhatCannotBeInstalledFailsAndStaysHeld) {
  // Serves both as the status set before the tries and as the one expected after them, so a status
  // overwritten by the failure would be noticed.
  const std::string verified =
      "Version 0.1.2 downloaded and verified. Save your work, then restart to update.";
  const platform::Reply failed(std::unexpected(std::string(controls::kUpdateInstallationFailed)));
  struct Row {
    const char* name;
    std::function<void(PackageSystem&)> change;
  };
  const Row rows[] = {
      {"neither root nor pkexec",
       [](PackageSystem& s) {
         s.as_root = false;
         s.pkexec = {"/nonexistent/pkexec"};
       }},
      {"not run from its package", [this](PackageSystem&) { answer("", 1); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    answer(owner_line());
    PackageSystem changed = system;
    row.change(changed);
    PosixInstallerStarter starter(changed);
    // The fake starter keeps a plain pointer to this row's local object, so it has to be cleared
    // before the row ends.
    app.starter.real = &starter;
    // Makes the count of starts below hold for this row alone.
    app.starter.started.clear();
    *state->pending_update.lock() = state::PendingUpdate{
        {"0.1.2",
         "https://workspace.morvane.test/desktop-updates/pilot/morvane-desktop_0.1.2_amd64.deb",
         "sig"},
        test_support::buffer_of("!<arch>\ndebian-binary   0  0  0  100644  4  `\n2.0\n")};
    *state->update_status.lock() = verified;

    // Each try fails the same way with the same held bytes, and the program keeps running.
    EXPECT_EQ(app.call("desktop", "install_update"), failed);
    EXPECT_EQ(app.call("desktop", "install_update"), failed);
    // The update is still held after two tries, so a failed start must not have used it up.
    EXPECT_TRUE(state->pending_update.lock()->has_value());
    EXPECT_EQ(*state->update_status.lock(), verified);
    EXPECT_FALSE(app.exit_status.has_value());
    EXPECT_FALSE(app.ended_with.has_value());
    EXPECT_EQ(app.cleanups, 0);
    // Quitting is what the user asked for: it quits, though the package is not installed.
    EXPECT_EQ(app.call("desktop", "quit_app"), platform::Reply("null"));
    EXPECT_EQ(app.exit_status, 0);
    // The next row again checks that no exit was asked for, so the status left by quitting has to
    // go.
    app.exit_status.reset();
    EXPECT_FALSE(app.ended_with.has_value());
    // Two tries to install and one more made by quitting. The test stops on another count, before
    // the entries are looked at.
    ASSERT_EQ(app.starter.started.size(), 3u);
    for (const auto& start : app.starter.started) {
      EXPECT_EQ(start.kind, InstallerKind::kDebianPackage);
      // The starter itself leaves a refused package in place, as the test before shows, so the
      // folder made for each try has been removed by the code that called it.
      EXPECT_FALSE(fs::exists(start.program.parent_path()));
    }
    EXPECT_FALSE(fs::exists(record("apt-get")));
    EXPECT_FALSE(fs::exists(record("pkexec")));
    EXPECT_FALSE(fs::exists(record("program")));
    // `starter` is destroyed at the end of this row, while `app` lives on.
    app.starter.real = nullptr;
  }
}

}  // namespace
}  // namespace morvane::backends::posix
