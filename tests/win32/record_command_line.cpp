// Stands in for a downloaded installer: writes the command line it was given, as one string and
// as CommandLineToArgvW splits it, to the file named by MORVANE_RECORD_TO. The file appears whole
// (written beside it, then renamed), so a test waiting for it never reads half of it.
#include <windows.h>
// After windows.h.
#include <shellapi.h>

#include <fstream>
#include <string>

#include "backends/win32/win32_text.hpp"

int main() {
  using morvane::backends::win32::narrow;
  std::wstring target(32768, L'\0');
  const DWORD length = GetEnvironmentVariableW(L"MORVANE_RECORD_TO", target.data(),
                                               static_cast<DWORD>(target.size()));
  if (length == 0 || length >= target.size()) return 2;
  target.resize(length);
  const wchar_t* line = GetCommandLineW();
  int count = 0;
  wchar_t** argv = CommandLineToArgvW(line, &count);
  if (argv == nullptr) return 3;
  // The raw line first, then each argument after the program's own name, NUL before each.
  std::string record = narrow(line);
  for (int i = 1; i < count; ++i) {
    record.push_back('\0');
    record += narrow(argv[i]);
  }
  LocalFree(argv);
  const std::wstring partial = target + L".partial";
  {
    std::ofstream out(partial.c_str(), std::ios::binary);
    out << record;
    if (!out.flush()) return 4;
  }
  return MoveFileExW(partial.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 5;
}
