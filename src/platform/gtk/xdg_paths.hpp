// The per-user configuration folder, from the XDG base directories.
#pragma once

#include <string>

#include "platform/services.hpp"

namespace morvane::gtk {

class XdgPaths final : public platform::Paths {
 public:
  explicit XdgPaths(std::string identifier) : identifier_(std::move(identifier)) {}
  // Threads: any.
  [[nodiscard]] std::expected<std::filesystem::path, platform::Error> app_config_dir() override;

 private:
  std::string identifier_;
};

}  // namespace morvane::gtk
