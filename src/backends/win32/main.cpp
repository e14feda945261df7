// The Windows program's entry point: a GUI program (no console window of its own).
#include <windows.h>
// After windows.h.
#include <objbase.h>

#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.hpp"
#include "app/lifecycle.hpp"
#include "backends/win32/single_instance.hpp"
#include "backends/win32/win32_app.hpp"
#include "backends/win32/win32_text.hpp"
#include "identity/identity.hpp"

namespace {

bool usable(HANDLE handle) {
  return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
         GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

// A GUI program starts with no console. The answer goes to the standard output its parent gave
// it (a pipe, a file); else to the console of the parent, when it has one (a command prompt);
// else nowhere, and only the exit status says anything.
void write_answer(std::string_view text) {
  DWORD written = 0;
  if (HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE); usable(out)) {
    WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    return;
  }
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
  HANDLE console =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  if (console != INVALID_HANDLE_VALUE) {
    const std::wstring wide = morvane::backends::win32::widen(text);
    WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    CloseHandle(console);
  }
  FreeConsole();
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  // Answered before the application exists, so that it needs no display and never reaches a
  // running instance.
  const auto launch = morvane::backends::win32::current_launch();
  const std::vector<std::string_view> args(launch.args.begin(), launch.args.end());
  if (const auto answer = morvane::app::answer(morvane::app::read_command_line(args))) {
    write_answer(answer->out);
    return answer->status;
  }
  // WebView2 and the shell's dialogs need the loop's thread to be a single-threaded apartment.
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {
    std::cerr << morvane::app::kFatalStartMessage << ": COM unavailable\n";
    return 1;
  }
  morvane::backends::win32::Win32DesktopApp application{
      std::string(morvane::identity::kIdentifier)};
  return morvane::app::run_desktop(application);
}
