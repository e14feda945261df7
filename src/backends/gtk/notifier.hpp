// Desktop notifications through the session's notification service, by libnotify: any thread
// may show one, and the service's answer comes back as a success or an error. A click the service
// reports arrives on the event loop.
#pragma once

#include <libnotify/notify.h>

#include <deque>
#include <mutex>
#include <string>

#include "backends/gtk/gobject_ptr.hpp"
#include "platform/services.hpp"

namespace morvane::backends::gtk {

class DesktopNotifier final : public platform::Notifier {
 public:
  DesktopNotifier() = default;
  ~DesktopNotifier() override;
  DesktopNotifier(const DesktopNotifier&) = delete;
  DesktopNotifier& operator=(const DesktopNotifier&) = delete;

  // `app_name` is what the service shows as the sender; `desktop_entry` the id of the program's
  // desktop entry (without ".desktop"), by which the desktop knows whose notification it is and
  // shows the program's icon and name with it. Threads: once, before the first notification.
  void initialise(std::string app_name, std::string desktop_entry);
  // Threads: any; blocks for the service's answer, and never for the loop. libnotify gives a
  // service that does not answer D-Bus's default 25 s, then reports kTimedOut, which the reminder
  // task counts as shown (the service has the request). An absent service fails at once.
  [[nodiscard]] std::expected<void, platform::Error> show(
      const platform::Notification& notification) override;

  // The most notifications still held for a click. A service that never says a notification has
  // closed (one that keeps them in a list) would otherwise keep each one here for good.
  static constexpr std::size_t kHeldAtMost = 16;

 private:
  static void on_default_action(NotifyNotification* shown, char* action, gpointer self);
  static void on_closed(NotifyNotification* shown, gpointer self);
  void let_go(NotifyNotification* shown);

  std::string desktop_entry_;
  bool initialised_ = false;
  // What was shown and may still be clicked: libnotify tells of a click only while the
  // notification it showed exists. Threads: under held_mutex_.
  std::mutex held_mutex_;
  std::deque<GObjectPtr<NotifyNotification>> held_;
};

}  // namespace morvane::backends::gtk
