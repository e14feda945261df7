// Desktop notifications through the session's notification service, spoken to directly over
// D-Bus so that any thread may show one without waiting for the event loop.
#pragma once

#include <string>

#include "platform/services.hpp"

namespace morvane::backends::gtk {

class DesktopNotifier final : public platform::Notifier {
 public:
  // Threads: once, before the first notification.
  void initialise(std::string app_name) { app_name_ = std::move(app_name); }
  // Threads: any; blocks for the service's answer, at most kTimeout, and never for the loop.
  [[nodiscard]] std::expected<void, platform::Error> show(
      const platform::Notification& notification) override;

  // A service that does not answer in this time has the request all the same: the call ends with
  // kTimedOut rather than waiting on, and the reminder task counts it as shown.
  static constexpr int kTimeoutMs = 5000;

 private:
  std::string app_name_;
};

}  // namespace morvane::backends::gtk
