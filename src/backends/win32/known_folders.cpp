#include "backends/win32/known_folders.hpp"

#include <windows.h>
// After windows.h.
#include <knownfolders.h>
#include <shlobj.h>

#include "backends/win32/win32_text.hpp"

namespace morvane::backends::win32 {

std::expected<std::filesystem::path, platform::Error> known_folder(const KNOWNFOLDERID& id) {
  PWSTR folder = nullptr;
  const HRESULT result = SHGetKnownFolderPath(id, 0, nullptr, &folder);
  std::filesystem::path base;
  if (SUCCEEDED(result) && folder != nullptr) base = folder;
  // Freed whether or not the call succeeded, as its documentation asks.
  CoTaskMemFree(folder);
  if (base.empty()) {
    return std::unexpected(platform::Error{"no such known folder", platform::ErrorKind::kNotFound});
  }
  return base;
}

std::expected<std::filesystem::path, platform::Error> KnownFolderPaths::app_config_dir() {
  auto base = known_folder(FOLDERID_RoamingAppData);
  if (!base) return base;
  return *base / widen(identifier_);
}

}  // namespace morvane::backends::win32
