/*
 * Joins the user's configuration folder and the application identifier into a path, without
 * creating it; a missing base folder is reported as kNotFound.
 */
#include "platform/gtk/xdg_paths.hpp"

#include <glib.h>

namespace morvane::gtk {

std::expected<std::filesystem::path, platform::Error> XdgPaths::app_config_dir() {
  const char* base = g_get_user_config_dir();
  if (base == nullptr || *base == '\0') {
    return std::unexpected(
        platform::Error{"no configuration folder", platform::ErrorKind::kNotFound});
  }
  return std::filesystem::path(base) / identifier_;
}

}  // namespace morvane::gtk
