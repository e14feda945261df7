// Starting a downloaded installer on Linux, for real: what reaches it, and what cannot start.
#include "platform/gtk/installer_starter.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "support/temp_dir.hpp"

namespace morvane::gtk {
namespace {

namespace fs = std::filesystem;
using platform::ErrorKind;
using platform::InstallerKind;

// Waits for a file the started installer writes last; the installer runs detached, so its end is
// not ours to wait for.
std::string wait_for_file(const fs::path& path) {
  // Gives up after 500 waits of 20 ms, about ten seconds. The file is read even then, so a missing
  // record shows up in the caller's comparison.
  for (int i = 0; i < 500 && !fs::exists(path); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return testing::read_file(path);
}

// Gives each test a fresh temporary folder and a real starter, so that the programs really are
// executed.
class InstallerStarter : public ::testing::Test {
 protected:
  // Every call writes the same file, "installer", so a later script replaces the earlier one. The
  // owner's execute permission is needed for it to start at all.
  fs::path script(std::string_view body, fs::perms perms = fs::perms::owner_all) {
    const auto path = dir.path() / "installer";
    testing::write_file(path, body);
    fs::permissions(path, perms);
    return path;
  }
  testing::TempDir dir;
  PosixInstallerStarter starter;
};

TEST_F(InstallerStarter, EachArgumentArrivesWholeInASessionOfItsOwn) {
  const auto record = dir.path() / "record";
  // The script writes to a ".part" file and renames it at the end, so the record appears complete
  // or not at all; otherwise wait_for_file could read half of it. Field 6 of /proc/PID/stat is the
  // session id, and $$ is the shell running the script.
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
  // The later values would change if a shell or a joined command line stood in between: a space
  // would split, quotes and backslashes would vanish, the empty one would be lost and $HOME would
  // expand.
  const std::vector<std::string> args{"/P",        "/UPDATE",   "/R",         "/ARGS",
                                      "--startup", "two words", "\"quoted\"", "back\\slash",
                                      "",          "$HOME",     "line\nbreak"};
  ASSERT_TRUE(starter.start(InstallerKind::kScript, program, args));
  const std::string seen = wait_for_file(record);
  const std::string expected_args =
      "[/P]\n[/UPDATE]\n[/R]\n[/ARGS]\n[--startup]\n[two words]\n[\"quoted\"]\n[back\\slash]\n[]\n"
      "[$HOME]\n[line\nbreak]\n";
  // Must stop the test: what follows the arguments is parsed as a number, and std::stol throws on
  // anything else.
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
  // The files are made by functions, called row by row, because the scripts share one path. Linux
  // reports a missing interpreter as "no such file" although the script exists, hence kNotFound
  // there. The last three rows use a script that could run, so the refusal comes from the kind and
  // not the content.
  const Row rows[] = {
      {"no such file", InstallerKind::kElfExecutable, [this] { return dir.path() / "missing"; },
       ErrorKind::kNotFound},
      {"interpreter missing", InstallerKind::kScript,
       [this] { return script("#!/nonexistent/shell\n"); }, ErrorKind::kNotFound},
      {"a folder", InstallerKind::kElfExecutable,
       [this] {
         // Executing a folder fails with a permission error whatever its mode.
         fs::create_directory(dir.path() / "folder");
         return dir.path() / "folder";
       },
       ErrorKind::kAccessDenied},
      {"not an executable file format", InstallerKind::kElfExecutable,
       [this] {
         // The literal is split because "\x7FE" would be read as one longer hexadecimal escape.
         // The ELF mark with no valid header after it makes the kernel reject the format.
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

}  // namespace
}  // namespace morvane::gtk
