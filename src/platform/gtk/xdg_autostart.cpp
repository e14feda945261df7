#include "platform/gtk/xdg_autostart.hpp"

#include <glib.h>

#include <string>

#include "base/atomic_file.hpp"
#include "platform/gtk/executable_path.hpp"
#include "platform/gtk/glib_error.hpp"

namespace morvane::gtk {

using platform::Error;

namespace {

// Desktop entry Exec values quote arguments holding anything but plain path characters.
std::string exec_argument(const std::string& argument) {
  if (argument.find_first_not_of(
          "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-+") ==
      std::string::npos) {
    return argument;
  }
  std::string quoted = "\"";
  for (char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

}  // namespace

void XdgAutostart::configure(platform::LaunchAtStartupSettings settings) {
  settings_ = std::move(settings);
}

std::expected<std::filesystem::path, Error> XdgAutostart::entry_path() const {
  const char* base = g_get_user_config_dir();
  if (base == nullptr || *base == '\0') return std::unexpected(Error{"no configuration folder"});
  return std::filesystem::path(base) / "autostart" / (settings_.app_name + ".desktop");
}

std::expected<void, Error> XdgAutostart::enable() {
  const auto path = entry_path();
  if (!path) return std::unexpected(path.error());
  const auto program = executable_path().string();
  if (program.empty()) return std::unexpected(Error{"executable path unknown"});
  std::string exec = exec_argument(program);
  for (const auto& argument : settings_.args) exec += " " + exec_argument(argument);
  const std::string entry = "[Desktop Entry]\nType=Application\nName=" + settings_.app_name +
                            "\nExec=" + exec + "\nX-GNOME-Autostart-enabled=true\n";
  if (!base::replace_file(*path, entry))
    return std::unexpected(Error{"autostart entry not written"});
  return {};
}

std::expected<void, Error> XdgAutostart::disable() {
  const auto path = entry_path();
  if (!path) return std::unexpected(path.error());
  std::error_code ec;
  std::filesystem::remove(*path, ec);
  if (ec) return std::unexpected(Error{ec.message()});
  return {};
}

std::expected<bool, Error> XdgAutostart::is_enabled() {
  const auto path = entry_path();
  if (!path) return std::unexpected(path.error());
  std::error_code ec;
  if (!std::filesystem::exists(*path, ec)) {
    if (ec) return std::unexpected(Error{ec.message()});
    return false;
  }
  // Desktop settings turn an entry off without deleting it, by either of these keys.
  GKeyFile* file = g_key_file_new();
  GError* error = nullptr;
  if (!g_key_file_load_from_file(file, path->c_str(), G_KEY_FILE_NONE, &error)) {
    g_key_file_free(file);
    return std::unexpected(take_error(error, "autostart entry unreadable"));
  }
  const auto flag = [&](const char* key, bool fallback) {
    GError* missing = nullptr;
    const gboolean value = g_key_file_get_boolean(file, "Desktop Entry", key, &missing);
    if (missing != nullptr) {
      g_error_free(missing);
      return fallback;
    }
    return value != 0;
  };
  const bool enabled = !flag("Hidden", false) && flag("X-GNOME-Autostart-enabled", true);
  g_key_file_free(file);
  return enabled;
}

}  // namespace morvane::gtk
