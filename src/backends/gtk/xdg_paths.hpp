// The per-user folders, from the XDG base directories.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/services.hpp"

namespace morvane::backends::gtk {

class XdgPaths final : public platform::Paths {
 public:
  explicit XdgPaths(std::string identifier) : identifier_(std::move(identifier)) {}
  // Threads: any.
  [[nodiscard]] std::expected<std::filesystem::path, platform::Error> app_config_dir() override;

 private:
  std::string identifier_;
};

// Where this user's private files for the program may go, best first: the session's runtime
// folder, the cache folder (for a session without a runtime folder, or with a broken one), then
// a folder of this user's own under /tmp. Each is named after `identifier`; pick with
// private_folder(). The same for every launch in one session. Threads: any.
[[nodiscard]] std::vector<std::filesystem::path> private_folder_candidates(
    std::string_view identifier);

}  // namespace morvane::backends::gtk
