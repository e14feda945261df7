/*
 * Sends a notification as one blocking Notify call on the session bus. Either step that fails,
 * connecting or calling, passes its GError to take_error, which frees it and supplies the kind.
 */
#include "backends/gtk/notifier.hpp"

#include <gio/gio.h>

#include "backends/gtk/glib_error.hpp"
#include "backends/gtk/gobject_ptr.hpp"

namespace morvane::backends::gtk {

std::expected<void, platform::Error> DesktopNotifier::show(
    const platform::Notification& notification) {
  GError* error = nullptr;
  const GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
  if (bus == nullptr) return std::unexpected(take_error(error, "no session bus"));
  // Only the title and the body are the program's choice: no icon, actions, hints or timeout.
  GVariantBuilder actions;
  // An empty array has no element to infer a type from, so both builders name theirs;
  // g_variant_new consumes them.
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  // The 0U asks for a new notification instead of replacing an earlier one.
  const GVariantPtr reply(g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
      "org.freedesktop.Notifications", "Notify",
      g_variant_new("(susssasa{sv}i)", app_name_.c_str(), 0U, "", notification.title.c_str(),
                    notification.body.c_str(), &actions, &hints, -1),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kTimeoutMs, nullptr, &error));
  if (reply == nullptr) return std::unexpected(take_error(error, "notification not shown"));
  return {};
}

}  // namespace morvane::backends::gtk
