// What the setup program's tests under Wine share: where the per-user install lives, reading the
// registry and the stand-in's records, starting programs and waiting for them.
#pragma once

#include <windows.h>
// After windows.h.
#include <gtest/gtest.h>
#include <objbase.h>
#include <shlobj.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "backends/win32/win32_text.hpp"
#include "win32/stand_in_record.hpp"

namespace morvane::backends::win32::installer_tests {

namespace fs = std::filesystem;

inline constexpr std::string_view kCurrent = MORVANE_CURRENT_VERSION;
inline constexpr std::string_view kNext = MORVANE_NEXT_VERSION;
inline constexpr const wchar_t* kUninstallKey =
    LR"(Software\Microsoft\Windows\CurrentVersion\Uninstall\app.morvane.desktop)";
// The longest a setup program may take here: Wine starts each process slowly on a busy machine.
inline constexpr auto kPatience = std::chrono::seconds(120);

// A path of the host as Wine shows it: the host's root is drive Z:.
inline fs::path host_path(std::string_view path) {
  std::wstring windows = L"Z:" + widen(path);
  for (auto& c : windows) {
    if (c == L'/') c = L'\\';
  }
  return fs::path(windows);
}

inline fs::path known_folder(const KNOWNFOLDERID& id) {
  PWSTR found = nullptr;
  fs::path path;
  if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &found))) path = found;
  CoTaskMemFree(found);
  return path;
}

inline fs::path program_folder() {
  return known_folder(FOLDERID_LocalAppData) / L"Morvane";
}
inline fs::path installed_program() {
  return program_folder() / L"morvane-desktop.exe";
}
inline fs::path shortcut() {
  return known_folder(FOLDERID_Programs) / L"Morvane.lnk";
}

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The version whose stand-in is installed now, from the marker in its bytes.
inline std::string installed_version() {
  const std::string bytes = read_file(installed_program());
  for (const auto version : {kCurrent, kNext}) {
    if (bytes.find("morvane-stand-in-version:" + std::string(version) + ";") != std::string::npos) {
      return std::string(version);
    }
  }
  return "none";
}

inline std::optional<std::wstring> string_value(HKEY root, const wchar_t* key,
                                                const wchar_t* name) {
  DWORD size = 0;
  if (RegGetValueW(root, key, name, RRF_RT_REG_SZ, nullptr, nullptr, &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  std::wstring value(size / sizeof(wchar_t), L'\0');
  if (RegGetValueW(root, key, name, RRF_RT_REG_SZ, nullptr, value.data(), &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  value.resize(wcsnlen(value.c_str(), value.size()));
  return value;
}

inline std::optional<DWORD> number_value(HKEY root, const wchar_t* key, const wchar_t* name) {
  DWORD value = 0;
  DWORD size = sizeof value;
  if (RegGetValueW(root, key, name, RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return value;
}

inline bool key_exists(HKEY root, const wchar_t* key) {
  HKEY opened = nullptr;
  if (RegOpenKeyExW(root, key, 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
  RegCloseKey(opened);
  return true;
}

inline bool create_key(HKEY root, std::string_view key) {
  HKEY created = nullptr;
  if (RegCreateKeyExW(root, widen(key).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &created,
                      nullptr) != ERROR_SUCCESS) {
    return false;
  }
  RegCloseKey(created);
  return true;
}

inline bool value_exists(HKEY root, std::string_view key, const wchar_t* name) {
  return RegGetValueW(root, widen(key).c_str(), name, RRF_RT_ANY, nullptr, nullptr, nullptr) ==
         ERROR_SUCCESS;
}

// Runs `line` and waits for it; its exit code.
inline DWORD run(const std::wstring& line) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  std::wstring mutable_line = line;
  if (!CreateProcessW(nullptr, mutable_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    ADD_FAILURE() << "could not start " << narrow(line) << ": " << GetLastError();
    return 0xFFFFFFFF;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return code;
}

inline std::wstring quoted(const fs::path& path) {
  return L"\"" + path.native() + L"\"";
}

// Waits until `done` holds, or gives up after kPatience; whether it holds.
inline bool wait_for(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return true;
}

// Each test's stand-ins record into a file of the prefix's temporary folder.
class StandInTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    wchar_t temp[MAX_PATH];
    ASSERT_NE(GetTempPathW(MAX_PATH, temp), 0U);
    records_ = fs::path(temp) / L"morvane-stand-in-records";
    std::error_code ignored;
    fs::remove(records_, ignored);
    // Inherited by the setup programs and, through them, by the stand-ins they start.
    ASSERT_TRUE(SetEnvironmentVariableW(L"MORVANE_RECORD_TO", records_.c_str()));
    ASSERT_TRUE(SetEnvironmentVariableW(L"MORVANE_STAND_IN_HOLD_MS", nullptr));
  }
  void TearDown() override { CoUninitialize(); }

  [[nodiscard]] std::vector<tests::stand_in::Record> records() const {
    return tests::stand_in::decode(read_file(records_));
  }
  // The records once there are at least `count`.
  [[nodiscard]] std::vector<tests::stand_in::Record> wait_for_records(std::size_t count) const {
    wait_for([&] { return records().size() >= count; });
    return records();
  }

  static void install_silently(std::string_view installer) {
    ASSERT_EQ(run(quoted(host_path(installer)) + L" /S"), 0U);
  }

  fs::path records_;
};

}  // namespace morvane::backends::win32::installer_tests
