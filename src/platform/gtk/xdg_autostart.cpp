#include "platform/gtk/xdg_autostart.hpp"

#include <glib.h>

#include <string>
#include <vector>

#include "base/atomic_file.hpp"
#include "platform/gtk/desktop_entry.hpp"
#include "platform/gtk/glib_error.hpp"

namespace morvane::gtk {

using platform::Error;
using platform::ErrorKind;

namespace {

// What the kernel appends to /proc/self/exe once the program's file was deleted or replaced (as
// an update does) while the program runs.
constexpr std::string_view kDeletedSuffix = " (deleted)";

}  // namespace

XdgAutostart::XdgAutostart(std::function<std::filesystem::path()> program)
    : program_(std::move(program)) {}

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
  const auto program = program_().string();
  if (program.empty()) return std::unexpected(Error{"executable path unknown"});
  // That name is no file at all: an entry starting it would fail at every sign-in.
  if (program.ends_with(kDeletedSuffix)) {
    return std::unexpected(Error{"executable replaced while running: " + program});
  }
  // Desktops read entries as UTF-8 and refuse a value that is not.
  if (g_utf8_validate(program.data(), static_cast<gssize>(program.size()), nullptr) == 0) {
    return std::unexpected(Error{"executable path is not UTF-8"});
  }
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), settings_.args.begin(), settings_.args.end());
  const std::string entry =
      "[Desktop Entry]\nType=Application\nName=" + desktop_entry_value(settings_.app_name) +
      "\nExec=" + desktop_entry_exec(argv) + "\nX-GNOME-Autostart-enabled=true\n";
  if (const auto written = base::replace_file(*path, entry); !written) {
    if (written.error() == base::FileWriteError::kReadOnly) {
      return std::unexpected(Error{"autostart entry is read-only", ErrorKind::kAccessDenied});
    }
    return std::unexpected(Error{"autostart entry not written"});
  }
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
