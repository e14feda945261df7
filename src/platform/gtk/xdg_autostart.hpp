// Launch at sign-in as an XDG autostart entry in the user's configuration folder.
#pragma once

#include "platform/services.hpp"

namespace morvane::gtk {

class XdgAutostart final : public platform::LaunchAtStartup {
 public:
  // Threads: event-loop thread, during registration, before any command can run.
  void configure(platform::LaunchAtStartupSettings settings);
  // Threads: any; file work only, no event-loop wait.
  [[nodiscard]] std::expected<void, platform::Error> enable() override;
  [[nodiscard]] std::expected<void, platform::Error> disable() override;
  [[nodiscard]] std::expected<bool, platform::Error> is_enabled() override;

 private:
  [[nodiscard]] std::expected<std::filesystem::path, platform::Error> entry_path() const;
  platform::LaunchAtStartupSettings settings_;
};

}  // namespace morvane::gtk
