// The desktop's own services behind the platform interfaces: notifications (libnotify), the
// default handlers (GIO), the configuration folder (XDG), launch at sign-in (XDG autostart) and
// the updater's HTTPS transport (libcurl).
#pragma once

#include <string>

#include "platform/services.hpp"

namespace morvane::gtk {

// The running program's own file; empty when the system cannot tell.
[[nodiscard]] std::filesystem::path executable_path();

class DesktopNotifier final : public platform::Notifier {
 public:
  // Call once on the event-loop thread before the first notification.
  static void initialise(const std::string& app_name);
  [[nodiscard]] std::expected<void, platform::Error> show(
      const platform::Notification& notification) override;
};

class DefaultHandlerOpener final : public platform::ShellOpener {
 public:
  [[nodiscard]] std::expected<void, platform::Error> open(std::string_view url) override;
};

class XdgPaths final : public platform::Paths {
 public:
  explicit XdgPaths(std::string identifier) : identifier_(std::move(identifier)) {}
  [[nodiscard]] std::expected<std::filesystem::path, platform::Error> app_config_dir() override;

 private:
  std::string identifier_;
};

class XdgAutostart final : public platform::LaunchAtStartup {
 public:
  void configure(platform::LaunchAtStartupSettings settings);
  [[nodiscard]] std::expected<void, platform::Error> enable() override;
  [[nodiscard]] std::expected<void, platform::Error> disable() override;
  [[nodiscard]] std::expected<bool, platform::Error> is_enabled() override;

 private:
  [[nodiscard]] std::expected<std::filesystem::path, platform::Error> entry_path() const;
  platform::LaunchAtStartupSettings settings_;
};

class CurlTransport final : public platform::UpdaterTransport {
 public:
  [[nodiscard]] std::expected<platform::HttpResponse, platform::Error> get(
      std::string_view url, std::chrono::seconds timeout) override;
};

}  // namespace morvane::gtk
