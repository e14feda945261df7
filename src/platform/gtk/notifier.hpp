// Desktop notifications through the session's notification service (libnotify).
#pragma once

#include <string>

#include "platform/services.hpp"

namespace morvane::gtk {

class DesktopNotifier final : public platform::Notifier {
 public:
  // Threads: event-loop thread, once, before the first notification.
  static void initialise(const std::string& app_name);
  // Threads: any; carried out on the event-loop thread, waited for from a worker.
  [[nodiscard]] std::expected<void, platform::Error> show(
      const platform::Notification& notification) override;
};

}  // namespace morvane::gtk
