/*
 * Shows desktop notifications through libnotify, with each library call made on the event-loop
 * thread. show() carries the request there and hands the outcome back, so a worker calling it
 * blocks until the loop has run the task.
 */
#include "platform/gtk/notifier.hpp"

#include <libnotify/notify.h>

#include "platform/gtk/glib_error.hpp"
#include "platform/gtk/gobject_ptr.hpp"
#include "platform/gtk/ui_thread.hpp"

namespace morvane::gtk {

void DesktopNotifier::initialise(const std::string& app_name) {
  assert_ui_thread();
  notify_init(app_name.c_str());
}

std::expected<void, platform::Error> DesktopNotifier::show(
    const platform::Notification& notification) {
  // Capturing by reference works because run_on_ui() returns only after the task has finished.
  return run_on_ui([&]() -> std::expected<void, platform::Error> {
    GObjectPtr<NotifyNotification> shown(
        notify_notification_new(notification.title.c_str(), notification.body.c_str(), nullptr));
    GError* error = nullptr;
    if (!notify_notification_show(shown.get(), &error)) {
      return std::unexpected(take_error(error, "notification not shown"));
    }
    return {};
  });
}

}  // namespace morvane::gtk
