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
#include "backends/gtk/gobject_ptr.hpp"
#include "backends/gtk/notifier.hpp"
#include "backends/gtk/permission_prompt.hpp"
#include "backends/gtk/shortcut.hpp"
#include "backends/gtk/tray.hpp"
#include "backends/gtk/web_window.hpp"
#include "backends/gtk/xdg_autostart.hpp"
#include "backends/gtk/xdg_paths.hpp"
#include "backends/posix/installer_starter.hpp"
#include "backends/posix/single_instance.hpp"
#include "platform/app.hpp"
#include "platform/common/pool_executor.hpp"

namespace morvane::backends::gtk {

class GtkDesktopApp final : public platform::App, public platform::AppBuilder {
 public:
  GtkDesktopApp();
  ~GtkDesktopApp() override;

  // platform::App
  std::shared_ptr<platform::Window> window(std::string_view label) override;
  std::expected<std::shared_ptr<platform::Window>, platform::Error> build_window(
      const platform::WindowSpec& spec) override;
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
  const std::vector<std::string>& arguments() const override { return arguments_; }
  void exit(int status) override;
  void cleanup_before_exit() override;
  void end_process(int status) override;

  // platform::AppBuilder
  void register_single_instance(platform::SecondInstanceHandler handler) override;
  void register_launch_at_startup(platform::LaunchAtStartupSettings settings) override;
  void register_notifications() override;
  void register_shell_opener() override;
  void register_updater() override;
  void register_global_shortcut(platform::ShortcutHandler handler) override;
  void register_command_handler(platform::CommandHandler handler) override;
  void register_window_event_listener(platform::WindowEventListener listener) override;
  void register_setup(platform::SetupHook hook) override;
  std::expected<int, platform::Error> run(const platform::PlatformConfig& config) override;

 private:
  void on_startup();
  void on_activate();
  // A later launch, handed over by the guard or by GApplication. Threads: event-loop thread.
  void on_second_launch(const posix::Launch& launch);
  std::shared_ptr<WebWindow> create_window(const platform::WindowSpec& spec);
  bool handle_close(WebWindow& window);
  void handle_bridge_message(WebWindow& window, WebKitUserMessage* message);
  std::string page_url(const platform::WindowContent& content) const;

  GObjectPtr<GtkApplication> application_;
  std::optional<platform::PlatformConfig> config_;
  bool activated_ = false;
  bool spelling_on_ = false;
  std::optional<platform::Error> setup_error_;
  std::optional<int> exit_status_;

  platform::SecondInstanceHandler second_instance_;
  platform::ShortcutHandler shortcut_handler_;
  platform::CommandHandler command_handler_;
  platform::WindowEventListener window_listener_;
  platform::SetupHook setup_hook_;

  XdgAutostart autostart_;
  DesktopNotifier notifier_;
  DefaultHandlerOpener opener_;
  curl::Transport transport_;
  posix::PosixInstallerStarter installer_starter_;
  std::vector<std::string> arguments_ = posix::current_launch().args;
  std::unique_ptr<XdgPaths> paths_;
  KeybinderShortcut shortcut_;
  std::unique_ptr<IndicatorTray> tray_;
  DialogPermissionPrompt prompt_;
  platform::common::PoolExecutor executor_;
  platform::common::SystemClock clock_;
  platform::AssetOrigin assets_;

  std::mutex windows_mutex_;
  std::map<std::string, std::shared_ptr<WebWindow>, std::less<>> windows_;

  // Last, so that its serving thread, which reaches this object, ends before anything else goes.
  posix::InstanceGuard instance_guard_;
};

}  // namespace morvane::backends::gtk
