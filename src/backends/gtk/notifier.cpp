#include "backends/gtk/notifier.hpp"

#include <gio/gio.h>

#include <algorithm>

#include "backends/gtk/glib_error.hpp"
#include "backends/gtk/ui_thread.hpp"

namespace morvane::backends::gtk {
namespace {

// The action a freedesktop service reports for a click on the notification itself. Services that
// report a click only for a notification that names it (GNOME Shell among them) are given this one
// action and no other; its label is never shown as a button.
constexpr const char* kDefaultAction = "default";

}  // namespace

DesktopNotifier::~DesktopNotifier() {
  std::lock_guard lock(held_mutex_);
  for (const auto& shown : held_) g_signal_handlers_disconnect_by_data(shown.get(), this);
  held_.clear();
}

void DesktopNotifier::initialise(std::string app_name, std::string desktop_entry) {
  desktop_entry_ = std::move(desktop_entry);
  // Only names the sender; libnotify speaks to the service when the first notification is shown.
  initialised_ = notify_init(app_name.c_str()) != FALSE;
}

std::expected<void, platform::Error> DesktopNotifier::show(
    const platform::Notification& notification) {
  if (!initialised_) return std::unexpected(platform::Error{"notifications not set up"});
  GObjectPtr<NotifyNotification> shown(
      notify_notification_new(notification.title.c_str(), notification.body.c_str(), nullptr));
  // Only the title and the body are the program's words. The desktop entry names the sender;
  // the default action is how the service says it was clicked.
  notify_notification_set_hint_string(shown.get(), "desktop-entry", desktop_entry_.c_str());
  notify_notification_add_action(shown.get(), kDefaultAction, notification.open_label.c_str(),
                                 &DesktopNotifier::on_default_action, this, nullptr);
  g_signal_connect(shown.get(), "closed", G_CALLBACK(&DesktopNotifier::on_closed), this);
  {
    // Held before it is shown: the click may come before the service's answer is read here.
    std::lock_guard lock(held_mutex_);
    if (held_.size() >= kHeldAtMost) {
      g_signal_handlers_disconnect_by_data(held_.front().get(), this);
      held_.pop_front();
    }
    held_.push_back(add_ref(shown.get()));
  }
  GError* error = nullptr;
  if (notify_notification_show(shown.get(), &error) == FALSE) {
    let_go(shown.get());
    // A service that took the request but did not answer in time most likely shows it.
    if (error != nullptr && g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY)) {
      g_clear_error(&error);
      return std::unexpected(platform::Error{"the notification service did not answer",
                                             platform::ErrorKind::kTimedOut});
    }
    return std::unexpected(take_error(error, "notification not shown"));
  }
  return {};
}

void DesktopNotifier::let_go(NotifyNotification* shown) {
  g_signal_handlers_disconnect_by_data(shown, this);
  std::lock_guard lock(held_mutex_);
  std::erase_if(held_, [&](const auto& held) { return held.get() == shown; });
}

void DesktopNotifier::on_default_action(NotifyNotification* shown, char*, gpointer self) {
  from_c([&] {
    // Valid only here: the leave to raise a window the service gave for this click.
    const char* token = notify_notification_get_activation_token(shown);
    static_cast<DesktopNotifier*>(self)->activated(token != nullptr ? token : "");
  });
}

void DesktopNotifier::on_closed(NotifyNotification* shown, gpointer self) {
  from_c([&] { static_cast<DesktopNotifier*>(self)->let_go(shown); });
}

}  // namespace morvane::backends::gtk
