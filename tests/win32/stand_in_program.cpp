// Stands in for morvane-desktop.exe inside the installers the installer tests build: one copy at
// the program's version and one at the next, so that an update can be told from what was there.
// Like the program, it is the one instance of the user's session (the same named mutex and
// hand-over window), and it ends by itself: at once, or after MORVANE_STAND_IN_HOLD_MS, as the
// real program stays up until it starts an installer. With MORVANE_RECORD_TO naming a file, it
// appends one record when it starts and one when it ends (see stand_in_record.hpp), each in a
// single append, so records of several copies never interleave.
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "backends/win32/single_instance.hpp"
#include "backends/win32/win32_text.hpp"
#include "identity/identity.hpp"
#include "win32/stand_in_record.hpp"

namespace {

using morvane::tests::stand_in::Event;

// Found in the executable's own bytes: whether the file it was started from is still this copy.
constexpr const char* kMark = "morvane-stand-in-version:" MORVANE_STAND_IN_VERSION ";";

std::wstring environment(const wchar_t* name) {
  std::wstring value(32768, L'\0');
  const DWORD length =
      GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
  if (length == 0 || length >= value.size()) return {};
  value.resize(length);
  return value;
}

void append(const std::string& record) {
  const std::wstring target = environment(L"MORVANE_RECORD_TO");
  if (target.empty()) return;
  HANDLE file = CreateFileW(target.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
  CloseHandle(file);
}

std::wstring own_path() {
  std::wstring path(32768, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  path.resize(length);
  return path;
}

// Whether the file at this process's own path is still the copy it runs: an installer that
// replaced the files while it ran would have put the other version there.
bool still_own_file(const std::wstring& path) {
  std::ifstream in(path.c_str(), std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str().find(kMark) != std::string::npos;
}

}  // namespace

int main() {
  const auto launch = morvane::backends::win32::current_launch();
  const std::wstring path = own_path();
  const std::string version = MORVANE_STAND_IN_VERSION;
  const std::string where = morvane::backends::win32::narrow(path);

  morvane::backends::win32::InstanceGuard guard{std::string(morvane::identity::kIdentifier)};
  const auto role = guard.claim(launch, std::chrono::seconds(10));
  if (!role) return 3;
  if (*role == morvane::backends::win32::InstanceGuard::Role::kHandedOver) {
    append(morvane::tests::stand_in::encode({Event::kHandedOver, version, where, launch.args}));
    return 0;
  }
  // Later launches are taken, as the program takes them, so that they end rather than wait.
  if (!guard.serve([](morvane::platform::common::Launch) {})) return 4;
  append(morvane::tests::stand_in::encode({Event::kStarted, version, where, launch.args}));

  const std::wstring hold = environment(L"MORVANE_STAND_IN_HOLD_MS");
  if (!hold.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(_wtoi(hold.c_str())));

  // What the program does before it ends: the instance is given up, then the process goes.
  // The record goes first, so that it comes before any record of the version started next.
  const bool intact = still_own_file(path);
  append(morvane::tests::stand_in::encode(
      {intact ? Event::kEndedIntact : Event::kEndedReplaced, version, where, {}}));
  guard.release();
  return 0;
}
