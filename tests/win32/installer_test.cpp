// The setup program under Wine, built around the stand-in program (stand_in_program.cpp) at the
// program's version and at the next: installing, updating over a running copy, an update that
// cannot replace the folder, and uninstalling. Each test runs in a Wine prefix of its own (see
// CMakeLists.txt); the update is started the way the program starts it, through its installer
// starter with the updater's arguments.
#include <windows.h>
// After windows.h.
#include <gtest/gtest.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "backends/win32/launch_at_startup.hpp"
#include "backends/win32/shell_start.hpp"
#include "backends/win32/win32_text.hpp"
#include "platform/common/startup_registration.hpp"
#include "updates/install.hpp"
#include "win32/installer_support.hpp"
#include "win32/stand_in_record.hpp"

namespace morvane::backends::win32::installer_tests {
namespace {

using tests::stand_in::Event;
using tests::stand_in::Record;
namespace fs = std::filesystem;

class Installer : public StandInTest {};

fs::path shortcut_target(const fs::path& link) {
  IShellLinkW* shell_link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&shell_link)))) {
    return {};
  }
  fs::path target;
  IPersistFile* file = nullptr;
  if (SUCCEEDED(shell_link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
    wchar_t path[MAX_PATH] = L"";
    if (SUCCEEDED(file->Load(link.c_str(), STGM_READ)) &&
        SUCCEEDED(shell_link->GetPath(path, MAX_PATH, nullptr, 0))) {
      target = path;
    }
    file->Release();
  }
  shell_link->Release();
  return target;
}

// Where the program has WebView2 keep its data.
fs::path web_view_data() {
  return known_folder(FOLDERID_LocalAppData) / L"app.morvane.desktop" / L"WebView2";
}

bool same_file(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  return fs::equivalent(a, b, ec);
}

TEST_F(Installer, ASilentInstallLaysOutTheProgramItsShortcutAndItsUninstallEntry) {
  install_silently(MORVANE_CURRENT_INSTALLER);

  EXPECT_EQ(installed_version(), kCurrent);
  EXPECT_TRUE(fs::exists(program_folder() / L"uninstall.exe"));
  EXPECT_FALSE(fs::exists(fs::path(program_folder().native() + L".new")));
  EXPECT_FALSE(fs::exists(fs::path(program_folder().native() + L".old")));
  EXPECT_TRUE(same_file(shortcut_target(shortcut()), installed_program()))
      << narrow(shortcut_target(shortcut()).native());

  const std::wstring uninstaller = quoted(program_folder() / L"uninstall.exe");
  for (const auto& [name, expected] : {
           std::pair<const wchar_t*, std::wstring>{L"DisplayName", L"Morvane"},
           {L"DisplayVersion", widen(kCurrent)},
           {L"Publisher", L"Morvane"},
           {L"DisplayIcon", installed_program().native() + L",0"},
           {L"UninstallString", uninstaller},
           {L"QuietUninstallString", uninstaller + L" /S"},
       }) {
    EXPECT_EQ(string_value(HKEY_CURRENT_USER, kUninstallKey, name), expected) << narrow(name);
  }
  // In KiB: the stand-in and the uninstaller, some hundreds.
  const auto size = number_value(HKEY_CURRENT_USER, kUninstallKey, L"EstimatedSize");
  ASSERT_TRUE(size.has_value());
  EXPECT_GT(*size, 100U);
  EXPECT_LT(*size, 100'000U);
  // Per user only: nothing in the machine's hive.
  EXPECT_FALSE(key_exists(HKEY_LOCAL_MACHINE, kUninstallKey));

  // The installed program starts, as the one instance, with no argument.
  EXPECT_EQ(run(quoted(installed_program())), 0U);
  const auto seen = records();
  ASSERT_EQ(seen.size(), 2U) << ::testing::PrintToString(seen);
  EXPECT_EQ(seen[0].event, Event::kStarted);
  EXPECT_EQ(seen[0].version, kCurrent);
  EXPECT_TRUE(seen[0].args.empty());
}

// The running older version ends by itself a moment after the setup program starts (as the
// program does once it has started it); the setup program must wait for it.
TEST_F(Installer, AnUpdateOverTheRunningVersionWaitsForItAndStartsTheNewOneWithItsArguments) {
  install_silently(MORVANE_CURRENT_INSTALLER);
  // What the user chose: no shortcut, and the program started at sign-in.
  ASSERT_TRUE(fs::remove(shortcut()));
  ASSERT_TRUE(create_key(HKEY_CURRENT_USER, platform::common::kStartupApprovedKey));
  Win32LaunchAtStartup sign_in({"Morvane", {"--startup"}}, installed_program());
  ASSERT_TRUE(sign_in.enable().has_value());
  // What WebView2 keeps for the program, the user's sign-in to the workspace among it: an update
  // must not lose it.
  const fs::path web_data = web_view_data() / L"EBWebView" / L"Default" / L"Cookies";
  fs::create_directories(web_data.parent_path());
  std::ofstream(web_data) << "session";
  const auto entry =
      string_value(HKEY_LOCAL_MACHINE, widen(platform::common::kRunKey).c_str(), L"Morvane")
          .value_or(
              string_value(HKEY_CURRENT_USER, widen(platform::common::kRunKey).c_str(), L"Morvane")
                  .value_or(L""));
  ASSERT_FALSE(entry.empty());

  const struct {
    const char* name;
    std::vector<std::string> args;
  } cases[] = {
      {"the sign-in argument", {"--startup"}},
      {"spaces, quotes, backslashes, non-ASCII and an empty one",
       {"--startup", "two words", R"(say "hi")", R"(C:\a folder\)", "na\u00efve \u2713", ""}},
  };
  ShellInstallerStarter starter;
  std::size_t seen = 0;
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(SetEnvironmentVariableW(L"MORVANE_STAND_IN_HOLD_MS", L"3000"));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION older{};
    std::wstring line = quoted(installed_program());
    ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               &startup, &older));
    ASSERT_TRUE(SetEnvironmentVariableW(L"MORVANE_STAND_IN_HOLD_MS", nullptr));
    const std::string running = installed_version();
    ASSERT_EQ(wait_for_records(seen + 1).size(), seen + 1);

    // As the program starts a held update: the updater's arguments, then its own.
    const auto args = updates::installer_arguments("passive", row.args);
    ASSERT_TRUE(args.has_value());
    ASSERT_TRUE(starter.start(platform::InstallerKind::kWindowsExecutable,
                              host_path(MORVANE_NEXT_INSTALLER), *args));
    // The older one's start and end, then the newer one's: it ends at once, having no hold.
    const auto after = wait_for_records(seen + 4);
    WaitForSingleObject(older.hProcess, INFINITE);
    CloseHandle(older.hThread);
    CloseHandle(older.hProcess);

    ASSERT_EQ(after.size(), seen + 4) << ::testing::PrintToString(after);
    const std::string program = narrow(installed_program().native());
    EXPECT_EQ(after[seen], (Record{Event::kStarted, running, program, {}}));
    // The older one ended with its own file still in place: nothing was replaced under it.
    EXPECT_EQ(after[seen + 1], (Record{Event::kEndedIntact, running, program, {}}));
    EXPECT_EQ(after[seen + 2], (Record{Event::kStarted, std::string(kNext), program, row.args}));
    EXPECT_EQ(after[seen + 3], (Record{Event::kEndedIntact, std::string(kNext), program, {}}));
    EXPECT_EQ(installed_version(), kNext);
    seen = after.size();
  }
  EXPECT_FALSE(fs::exists(shortcut()));
  EXPECT_EQ(read_file(web_data), "session");
  EXPECT_EQ(sign_in.is_enabled(), true);
  EXPECT_EQ(string_value(HKEY_LOCAL_MACHINE, widen(platform::common::kRunKey).c_str(), L"Morvane")
                .value_or(string_value(HKEY_CURRENT_USER, widen(platform::common::kRunKey).c_str(),
                                       L"Morvane")
                              .value_or(L"")),
            entry);
  EXPECT_EQ(string_value(HKEY_CURRENT_USER, kUninstallKey, L"DisplayVersion"), widen(kNext));
}

// The program folder held open by another program, as a console whose working folder it is
// holds it, keeps the folder from being moved aside: the update gives up after a while and the
// installed version stays whole. (A file held open inside it stops the move on Windows, but not
// under Wine, which moves the folder regardless.)
TEST_F(Installer, AnUpdateThatCannotReplaceTheFolderKeepsTheOldVersionRunnable) {
  install_silently(MORVANE_CURRENT_INSTALLER);
  HANDLE held =
      CreateFileW(program_folder().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const DWORD code =
      run(quoted(host_path(MORVANE_NEXT_INSTALLER)) + L" /S /UPDATE /R /ARGS --startup");
  CloseHandle(held);

  EXPECT_NE(code, 0U);
  EXPECT_EQ(installed_version(), kCurrent);
  EXPECT_TRUE(fs::exists(program_folder() / L"uninstall.exe"));
  EXPECT_FALSE(fs::exists(fs::path(program_folder().native() + L".new")));
  EXPECT_FALSE(fs::exists(fs::path(program_folder().native() + L".old")));
  EXPECT_EQ(string_value(HKEY_CURRENT_USER, kUninstallKey, L"DisplayVersion"), widen(kCurrent));
  // The program that started the update runs again: the older version, with its arguments.
  const auto seen = wait_for_records(2);
  ASSERT_EQ(seen.size(), 2U) << ::testing::PrintToString(seen);
  const std::string program = narrow(installed_program().native());
  EXPECT_EQ(seen[0], (Record{Event::kStarted, std::string(kCurrent), program, {"--startup"}}));
  EXPECT_EQ(seen[1].event, Event::kEndedIntact);
}

TEST_F(Installer, ASilentUninstallLeavesOnlyThePreferences) {
  install_silently(MORVANE_CURRENT_INSTALLER);
  const fs::path preferences =
      known_folder(FOLDERID_RoamingAppData) / L"app.morvane.desktop" / L"preferences.json";
  fs::create_directories(preferences.parent_path());
  std::ofstream(preferences) << R"({"notifications":true})";
  // What WebView2 made for the program: the workspace's cookies.
  const fs::path cookies = web_view_data() / L"EBWebView" / L"Default" / L"Cookies";
  fs::create_directories(cookies.parent_path());
  std::ofstream(cookies) << "session";
  // The sign-in entry as the program writes it, with its approval value, in both hives.
  for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    ASSERT_TRUE(create_key(root, platform::common::kStartupApprovedKey));
  }
  Win32LaunchAtStartup sign_in({"Morvane", {"--startup"}}, installed_program());
  ASSERT_TRUE(sign_in.enable().has_value());
  const std::wstring user_run = L"\"" + installed_program().native() + L"\" --startup";
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, widen(platform::common::kRunKey).c_str(), L"Morvane",
                            REG_SZ, user_run.c_str(),
                            static_cast<DWORD>((user_run.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);

  const auto quiet = string_value(HKEY_CURRENT_USER, kUninstallKey, L"QuietUninstallString");
  ASSERT_TRUE(quiet.has_value());
  EXPECT_EQ(run(*quiet), 0U);
  // The uninstaller runs on from a copy of itself in the temporary folder: wait for it.
  const auto traces = [&] {
    std::vector<std::string> left;
    if (fs::exists(program_folder())) left.emplace_back("the program folder");
    if (fs::exists(shortcut())) left.emplace_back("the shortcut");
    if (fs::exists(web_view_data())) left.emplace_back("the web view's data");
    if (fs::exists(web_view_data().parent_path())) left.emplace_back("the local data folder");
    if (key_exists(HKEY_CURRENT_USER, kUninstallKey)) left.emplace_back("the uninstall entry");
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
      const char* hive = root == HKEY_CURRENT_USER ? " (user)" : " (machine)";
      if (value_exists(root, platform::common::kRunKey, L"Morvane")) {
        left.push_back(std::string("the sign-in entry") + hive);
      }
      if (value_exists(root, platform::common::kStartupApprovedKey, L"Morvane")) {
        left.push_back(std::string("the approval value") + hive);
      }
    }
    return left;
  };
  wait_for([&] { return traces().empty(); });
  EXPECT_EQ(traces(), std::vector<std::string>{});
  EXPECT_EQ(sign_in.is_enabled(), false);
  EXPECT_EQ(read_file(preferences), R"({"notifications":true})");
}

}  // namespace
}  // namespace morvane::backends::win32::installer_tests
