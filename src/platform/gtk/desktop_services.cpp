/*
 * Carries out desktop requests through C libraries and turns their failures into Error values.
 * Notifications and URL launches go through run_on_ui to the event-loop thread, while the
 * autostart file work and the HTTPS download run on the calling thread. GLib's user configuration
 * folder is the base of both the program's own folder and the autostart entry. XdgAutostart needs
 * configure before its other calls, because the entry's file name and command come from the stored
 * settings.
 */
#include "platform/gtk/desktop_services.hpp"

#include <curl/curl.h>
#include <gio/gio.h>
#include <glib.h>
#include <libnotify/notify.h>
#include <unistd.h>

#include <fstream>
#include <mutex>

#include "platform/atomic_file.hpp"
#include "platform/gtk/gobject_ptr.hpp"
#include "platform/gtk/ui_thread.hpp"

namespace morvane::gtk {

using platform::Error;

namespace {

// Takes over error and frees it, so the caller must not use its pointer afterwards. The message is
// copied first because it belongs to the GError; a null error gives the fallback text.
Error take_error(GError* error, std::string_view fallback) {
  Error result{error != nullptr ? error->message : std::string(fallback)};
  g_clear_error(&error);
  return result;
}

// Desktop entry Exec values quote arguments holding anything but plain path characters.
std::string exec_argument(const std::string& argument) {
  // A plain path such as /usr/bin/app is returned unchanged, while /opt/My App/app has a space and
  // comes back in double quotes.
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

// The error_code overload keeps a failed read from throwing; enable treats the empty path as an
// error.
std::filesystem::path executable_path() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : path;
}

// libnotify has to be initialised with a program name before show can display anything.
void DesktopNotifier::initialise(const std::string& app_name) {
  notify_init(app_name.c_str());
}

std::expected<void, Error> DesktopNotifier::show(const platform::Notification& notification) {
  return run_on_ui([&]() -> std::expected<void, Error> {
    // The holder drops this reference on both the failure and the success return.
    GObjectPtr<NotifyNotification> shown(
        notify_notification_new(notification.title.c_str(), notification.body.c_str(), nullptr));
    GError* error = nullptr;
    if (!notify_notification_show(shown.get(), &error)) {
      return std::unexpected(take_error(error, "notification not shown"));
    }
    return {};
  });
}

std::expected<void, Error> DefaultHandlerOpener::open(std::string_view url) {
  // GIO needs a null-terminated string, which a string_view does not promise. The lambda can
  // borrow this copy because run_on_ui hands back its result, so it has finished by then.
  const std::string text(url);
  return run_on_ui([&]() -> std::expected<void, Error> {
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(text.c_str(), nullptr, &error)) {
      return std::unexpected(take_error(error, "no handler"));
    }
    return {};
  });
}

// Builds the path without creating the folder. GLib owns base, so it is not freed here.
std::expected<std::filesystem::path, Error> XdgPaths::app_config_dir() {
  const char* base = g_get_user_config_dir();
  if (base == nullptr || *base == '\0') return std::unexpected(Error{"no configuration folder"});
  return std::filesystem::path(base) / identifier_;
}

void XdgAutostart::configure(platform::LaunchAtStartupSettings settings) {
  settings_ = std::move(settings);
}

// enable, disable and is_enabled share this path, so a changed app_name would make them look for a
// different file and leave an earlier entry behind.
std::expected<std::filesystem::path, Error> XdgAutostart::entry_path() const {
  const char* base = g_get_user_config_dir();
  if (base == nullptr || *base == '\0') return std::unexpected(Error{"no configuration folder"});
  return std::filesystem::path(base) / "autostart" / (settings_.app_name + ".desktop");
}

// Writes the whole entry anew from the current executable path and settings. A Hidden key that
// desktop settings put in the old file is dropped that way, so enabling also undoes their
// switch-off.
std::expected<void, Error> XdgAutostart::enable() {
  const auto path = entry_path();
  if (!path) return std::unexpected(path.error());
  const auto program = executable_path().string();
  if (program.empty()) return std::unexpected(Error{"executable path unknown"});
  std::string exec = exec_argument(program);
  for (const auto& argument : settings_.args) exec += " " + exec_argument(argument);
  const std::string entry = "[Desktop Entry]\nType=Application\nName=" + settings_.app_name +
                            "\nExec=" + exec + "\nX-GNOME-Autostart-enabled=true\n";
  if (!platform::replace_file(*path, entry))
    return std::unexpected(Error{"autostart entry not written"});
  return {};
}

std::expected<void, Error> XdgAutostart::disable() {
  const auto path = entry_path();
  if (!path) return std::unexpected(path.error());
  std::error_code ec;
  // Removing a file that is not there sets no error, so disabling twice succeeds.
  std::filesystem::remove(*path, ec);
  if (ec) return std::unexpected(Error{ec.message()});
  return {};
}

std::expected<bool, Error> XdgAutostart::is_enabled() {
  const auto path = entry_path();
  if (!path) return std::unexpected(path.error());
  std::error_code ec;
  if (!std::filesystem::exists(*path, ec)) {
    // exists also returns false when the lookup itself fails; ec separates that from a missing
    // entry, which simply means disabled.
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
  // g_key_file_get_boolean returns FALSE for a failed read as well as for a stored false, so the
  // error decides whether the fallback applies. A missing key and a value that is not a boolean
  // both take the fallback.
  const auto flag = [&](const char* key, bool fallback) {
    GError* missing = nullptr;
    const gboolean value = g_key_file_get_boolean(file, "Desktop Entry", key, &missing);
    if (missing != nullptr) {
      g_error_free(missing);
      return fallback;
    }
    return value != 0;
  };
  // With neither key present the entry counts as enabled; Hidden=true or
  // X-GNOME-Autostart-enabled=false is enough to turn it off. flag reads from file, so the free
  // has to follow this line.
  const bool enabled = !flag("Hidden", false) && flag("X-GNOME-Autostart-enabled", true);
  g_key_file_free(file);
  return enabled;
}

// Blocks the calling thread until the transfer ends. An HTTP error such as 404 still returns a
// response, so callers must check status; an Error means that no complete answer arrived, and any
// partial body is discarded.
std::expected<platform::HttpResponse, Error> CurlTransport::get(std::string_view url,
                                                                std::chrono::seconds timeout) {
  // Set up on first use rather than at start: the TLS stack is a few MiB that a program which
  // has not checked for updates yet need not carry.
  static std::once_flag once;
  // call_once makes concurrent first calls wait until the global setup has finished.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) return std::unexpected(Error{"no HTTP client"});
  platform::HttpResponse response;
  const std::string target(url);
  // The unary plus turns the lambda into a plain function pointer, which the variadic
  // curl_easy_setopt needs. curl delivers the body in pieces, and returning a count other than the
  // bytes offered would abort the transfer.
  auto append = +[](char* data, size_t size, size_t count, void* sink) -> size_t {
    auto& body = static_cast<platform::HttpResponse*>(sink)->body;
    body.insert(body.end(), data, data + size * count);
    return size * count;
  };
  curl_easy_setopt(curl.get(), CURLOPT_URL, target.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl.get(), CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_SSL_VERIFYPEER, 1L);
  // The value 2 makes curl require that the certificate names the requested host, besides the
  // chain check above.
  curl_easy_setopt(curl.get(), CURLOPT_SSL_VERIFYHOST, 2L);
  // Keeps curl from using signals for timeouts, which would affect the whole process when this
  // runs on a worker thread.
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  // Covers the whole transfer, not just connecting; zero would mean no limit to curl.
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, static_cast<long>(timeout.count()));
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, append);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &response);
  if (const CURLcode code = curl_easy_perform(curl.get()); code != CURLE_OK) {
    return std::unexpected(Error{curl_easy_strerror(code)});
  }
  long status = 0;
  // After redirects this is the status of the last response.
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
  response.status = static_cast<int>(status);
  return response;
}

}  // namespace morvane::gtk
