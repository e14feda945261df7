/*
 * Launches the handler through GIO on the event-loop thread and returns its failure as a platform
 * error.
 */
#include "backends/gtk/default_handler_opener.hpp"

#include <gio/gio.h>

#include <string>

#include "backends/gtk/glib_error.hpp"
#include "backends/gtk/ui_thread.hpp"

namespace morvane::backends::gtk {

std::expected<void, platform::Error> DefaultHandlerOpener::open(std::string_view url) {
  // GIO needs a terminated C string, which a string_view does not promise.
  const std::string text(url);
  return run_on_ui([&]() -> std::expected<void, platform::Error> {
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(text.c_str(), nullptr, &error)) {
      return std::unexpected(take_error(error, "no handler"));
    }
    return {};
  });
}

}  // namespace morvane::backends::gtk
