#include "platform/win32/known_folders.hpp"

#include <windows.h>
// After windows.h.
#include <knownfolders.h>
#include <shlobj.h>

#include "platform/win32/win32_text.hpp"

namespace morvane::win32 {

std::expected<std::filesystem::path, platform::Error> KnownFolderPaths::app_config_dir() {
  PWSTR folder = nullptr;
  const HRESULT result = SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &folder);
  std::filesystem::path base;
  if (SUCCEEDED(result)) base = folder;
  // Freed whether or not the call succeeded, as its documentation asks.
  CoTaskMemFree(folder);
  if (FAILED(result) || base.empty()) {
    return std::unexpected(
        platform::Error{"no roaming application-data folder", platform::ErrorKind::kNotFound});
  }
  return base / widen(identifier_);
}

}  // namespace morvane::win32
