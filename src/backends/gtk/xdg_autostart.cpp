#include "backends/gtk/xdg_autostart.hpp"

#include <glib.h>

#include <memory>
#include <string>
#include <vector>

#include "backends/gtk/desktop_entry.hpp"
#include "backends/gtk/gobject_ptr.hpp"
#include "base/atomic_file.hpp"
#include "base/small_file.hpp"

namespace morvane::backends::gtk {

using platform::Error;
using platform::ErrorKind;

namespace {

constexpr const char* kGroup = "Desktop Entry";
// The entry this program writes is some hundred bytes and the program's path (at most PATH_MAX,
// 4096 bytes, four times that when every character is escaped). 64 KiB also holds an entry a
// desktop's settings tool rewrote with translated names, yet keeps a status query from reading a
// huge file into memory.
constexpr std::size_t kEntryMaxBytes = 64 * 1024;
// What the kernel appends to /proc/self/exe once the program's file was deleted or replaced (as
// an update does) while the program runs.
constexpr std::string_view kDeletedSuffix = " (deleted)";

using KeyFilePtr = GlibPtr<GKeyFile, &g_key_file_free>;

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
  const auto content = base::read_small_file(*path, kEntryMaxBytes);
  if (!content) {
    switch (content.error()) {
      case base::FileReadError::kNotFound:
        return false;
      // Far beyond any entry written for this program: not its registration, and enable()
      // replaces it.
      case base::FileReadError::kTooLarge:
        return false;
      case base::FileReadError::kAccessDenied:
        return std::unexpected(Error{"autostart entry unreadable", ErrorKind::kAccessDenied});
      case base::FileReadError::kNotRegular:
        return std::unexpected(Error{"autostart entry is not a file"});
      case base::FileReadError::kRead:
        break;
    }
    return std::unexpected(Error{"autostart entry unreadable"});
  }
  // Anything that is not a desktop entry with a command starts nothing at sign-in, so it is no
  // registration; enable() replaces it.
  const KeyFilePtr file(g_key_file_new());
  if (g_key_file_load_from_data(file.get(), content->data(), content->size(), G_KEY_FILE_NONE,
                                nullptr) == 0 ||
      g_key_file_has_key(file.get(), kGroup, "Exec", nullptr) == 0) {
    return false;
  }
  // Desktop settings turn an entry off without deleting it, by either of these keys.
  const auto flag = [&](const char* key, bool fallback) {
    GError* missing = nullptr;
    const gboolean value = g_key_file_get_boolean(file.get(), kGroup, key, &missing);
    if (const GErrorPtr owned(missing); owned != nullptr) return fallback;
    return value != 0;
  };
  return !flag("Hidden", false) && flag("X-GNOME-Autostart-enabled", true);
}

}  // namespace morvane::backends::gtk
