// The Windows update path end to end, run by update_path.py once per channel scenario: the demo
// workspace's channel, served on the build's own workspace origin in a private network, offers
// the stand-in's setup program at the next version, signed with the demo key. The program's part
// is update_path_program.cpp: the core's update pass over WinHTTP, then the core's installation
// through the Windows installer starter. The older stand-in is installed first.
#include <windows.h>
// After windows.h.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/common/windows_command_line.hpp"
#include "updates/check.hpp"
#include "win32/installer_support.hpp"
#include "win32/trusted_authority.hpp"

namespace morvane::backends::win32::installer_tests {
namespace {

using tests::stand_in::Event;
using tests::stand_in::Record;

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

// What the program is started with, and so what it hands the installer after "/ARGS".
const std::vector<std::string> kProgramArgs{"--startup", "two words"};

// update_path_program's ends.
constexpr DWORD kInstallerStarted = 0;
constexpr DWORD kPassFailed = 1;

class UpdatePath : public StandInTest {
 protected:
  void SetUp() override {
    StandInTest::SetUp();
    const std::string authority = environment("MORVANE_TEST_CA");
    if (authority.empty()) GTEST_SKIP() << "run by update_path.py, which serves the channel";
    ASSERT_TRUE(trust_authority(authority));
    if (!fs::exists(installed_program())) install_silently(MORVANE_CURRENT_INSTALLER);
    ASSERT_EQ(installed_version(), kCurrent);
    wchar_t temp[MAX_PATH];
    ASSERT_NE(GetTempPathW(MAX_PATH, temp), 0U);
    status_ = fs::path(temp) / L"morvane-update-status";
    ASSERT_TRUE(SetEnvironmentVariableW(L"MORVANE_UPDATE_STATUS_TO", status_.c_str()));
  }

  // Runs the program's part to its end: its exit code.
  [[nodiscard]] DWORD run_program() const {
    return run(quoted(host_path(MORVANE_UPDATE_PATH_PROGRAM)) + L" " +
               widen(platform::common::join_windows_arguments(kProgramArgs)));
  }
  [[nodiscard]] std::string status() const { return read_file(status_); }

  void expect_nothing_installed() {
    EXPECT_EQ(installed_version(), kCurrent);
    EXPECT_EQ(string_value(HKEY_CURRENT_USER, kUninstallKey, L"DisplayVersion"), widen(kCurrent));
    EXPECT_EQ(records(), std::vector<Record>{});
  }

  fs::path status_;
};

TEST_F(UpdatePath, ATamperedInstallerFailsItsVerificationAndNothingIsInstalled) {
  EXPECT_EQ(run_program(), kPassFailed);
  EXPECT_EQ(status(), updates::kUpdateDownloadFailed);
  expect_nothing_installed();
}

TEST_F(UpdatePath, AnInstallerNamedOnAnotherHostIsNotTrustedAndNothingIsInstalled) {
  EXPECT_EQ(run_program(), kPassFailed);
  EXPECT_EQ(status(), updates::kUpdateLocationNotTrusted);
  expect_nothing_installed();
}

TEST_F(UpdatePath, TheNewerVersionIsInstalledAndStartedWithTheProgramsArguments) {
  EXPECT_EQ(run_program(), kInstallerStarted);
  EXPECT_EQ(status(), updates::verified_status(kNext));
  // The stand-in ends at once by itself, so its end may be recorded already.
  const auto seen = wait_for_records(1);
  ASSERT_GE(seen.size(), 1U) << ::testing::PrintToString(seen);
  ASSERT_LE(seen.size(), 2U) << ::testing::PrintToString(seen);
  EXPECT_EQ(seen[0], (Record{Event::kStarted, std::string(kNext),
                             narrow(installed_program().native()), kProgramArgs}));
  EXPECT_EQ(installed_version(), kNext);
  EXPECT_EQ(string_value(HKEY_CURRENT_USER, kUninstallKey, L"DisplayVersion"), widen(kNext));
  // The stand-in ends by itself; wait, so that the prefix is left with nothing running.
  wait_for([&] { return records().size() >= 2; });
}

}  // namespace
}  // namespace morvane::backends::win32::installer_tests
