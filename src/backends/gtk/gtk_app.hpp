// The Linux backend: one GtkApplication, WebKitGTK windows, and the desktop services. One
// instance runs per user: the instance guard hands a later launch over with or without a session
// bus, and GApplication's own uniqueness on the bus stays as it was.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "backends/curl/curl_transport.hpp"
#include "backends/gtk/default_handler_opener.hpp"
#include "backends/gtk/event_loop.hpp"
#include "backends/gtk/gobject_ptr.hpp"
#include "backends/gtk/notifier.hpp"
#include "backends/gtk/permission_prompt.hpp"
#include "backends/gtk/shortcut.hpp"
#include "backends/gtk/tray.hpp"
#include "backends/gtk/web_window.hpp"
#include "backends/gtk/xdg_autostart.hpp"
#include "backends/gtk/xdg_paths.hpp"
#include "backends/posix/installer_starter.hpp"
#include "platform/app_base.hpp"
#include "platform/common/pool_executor.hpp"

namespace morvane::backends::gtk {

class GtkDesktopApp final : public platform::AppBase {
 public:
  GtkDesktopApp();
  ~GtkDesktopApp() override;

  // platform::App: the services.
  platform::LaunchAtStartup& launch_at_startup() override { return autostart_; }
  platform::Notifier& notifier() override { return notifier_; }
  platform::ShellOpener& shell_opener() override { return opener_; }
  platform::UpdaterTransport& updater() override { return transport_; }
  platform::InstallerStarter& installer_starter() override { return installer_starter_; }
  platform::Paths& paths() override { return *paths_; }
  platform::GlobalShortcut& global_shortcut() override { return shortcut_; }
  platform::Tray& tray() override { return *tray_; }
  platform::PermissionPrompt& permission_prompt() override { return prompt_; }
  platform::Executor& executor() override { return executor_; }
  const platform::Clock& clock() const override { return clock_; }
  const platform::AssetOrigin& asset_origin() const override { return assets_; }

 private:
  // platform::AppBase
  std::expected<void, platform::Error> open_toolkit_impl(
      const platform::PlatformConfig& config) override;
  std::expected<void, platform::Error> start_services_impl() override;
  void configure_launch_at_startup_impl(platform::LaunchAtStartupSettings settings) override;
  std::expected<std::shared_ptr<platform::Window>, platform::Error> make_window_impl(
      const platform::WindowSpec& spec, const std::string& url,
      platform::WindowHooks hooks) override;

  void on_startup();
  void on_activate();

  GObjectPtr<GtkApplication> application_;
  bool activated_ = false;
  bool spelling_on_ = false;

  XdgAutostart autostart_;
  DesktopNotifier notifier_;
  DefaultHandlerOpener opener_;
  curl::Transport transport_;
  posix::PosixInstallerStarter installer_starter_;
  std::unique_ptr<XdgPaths> paths_;
  KeybinderShortcut shortcut_;
  std::unique_ptr<IndicatorTray> tray_;
  DialogPermissionPrompt prompt_;
  platform::common::PoolExecutor executor_;
  platform::common::SystemClock clock_;
  platform::AssetOrigin assets_;

  GtkEventLoop loop_;
  // Last, so that its serving thread, which reaches this object, ends before anything else goes.
  GuardedInstance instance_;
};

}  // namespace morvane::backends::gtk
