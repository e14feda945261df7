// The per-user folders, from Windows' known folders.
#pragma once

#include <windows.h>
// After windows.h.
#include <shtypes.h>

#include <string>

#include "platform/services.hpp"

namespace morvane::backends::win32 {

// The user's known folder `id` (FOLDERID_RoamingAppData, ...); kNotFound when the system has
// none. Threads: any.
[[nodiscard]] std::expected<std::filesystem::path, platform::Error> known_folder(
    const KNOWNFOLDERID& id);

class KnownFolderPaths final : public platform::Paths {
 public:
  explicit KnownFolderPaths(std::string identifier) : identifier_(std::move(identifier)) {}
  // The roaming application-data folder joined with the identifier; it follows the user from
  // computer to computer where the domain roams profiles. Threads: any.
  [[nodiscard]] std::expected<std::filesystem::path, platform::Error> app_config_dir() override;

 private:
  std::string identifier_;
};

}  // namespace morvane::backends::win32
