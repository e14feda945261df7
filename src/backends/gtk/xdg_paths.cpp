#include "backends/gtk/xdg_paths.hpp"

#include <glib.h>
#include <unistd.h>

#include <string>

namespace morvane::backends::gtk {

std::expected<std::filesystem::path, platform::Error> XdgPaths::app_config_dir() {
  const char* base = g_get_user_config_dir();
  if (base == nullptr || *base == '\0') {
    return std::unexpected(
        platform::Error{"no configuration folder", platform::ErrorKind::kNotFound});
  }
  return std::filesystem::path(base) / identifier_;
}

std::vector<std::filesystem::path> private_folder_candidates(std::string_view identifier) {
  const std::string name(identifier);
  return {std::filesystem::path(g_get_user_runtime_dir()) / name,
          std::filesystem::path(g_get_user_cache_dir()) / name,
          std::filesystem::path("/tmp") / (name + "-" + std::to_string(::geteuid()))};
}

}  // namespace morvane::backends::gtk
