#include "backends/win32/launch_at_startup.hpp"

#include <windows.h>

#include <string>

#include "backends/win32/win32_text.hpp"

namespace morvane::backends::win32 {

std::filesystem::path executable_path() {
  // Paths may exceed MAX_PATH; grow until the whole name fits.
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    if (length < buffer.size()) {
      buffer.resize(length);
      return std::filesystem::path(buffer);
    }
    buffer.resize(buffer.size() * 2);
  }
}

Win32LaunchAtStartup::Win32LaunchAtStartup(platform::LaunchAtStartupSettings settings,
                                           std::filesystem::path program)
    : rules_(registry_, std::move(settings.app_name), narrow(program.native()),
             std::move(settings.args)) {}

}  // namespace morvane::backends::win32
