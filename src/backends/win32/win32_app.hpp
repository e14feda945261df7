// The Windows backend: the entry point's thread runs the Win32 message loop, which is the event
// loop; windows host WebView2; the desktop services (tray, hot key, notifications) live on the
// same loop; background work runs on a worker pool. One instance runs per user session: a later
// launch hands itself to it before any window exists.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "backends/win32/frame_window.hpp"
#include "backends/win32/hotkey.hpp"
#include "backends/win32/known_folders.hpp"
#include "backends/win32/launch_at_startup.hpp"
#include "backends/win32/permission_prompt.hpp"
#include "backends/win32/shell_start.hpp"
#include "backends/win32/single_instance.hpp"
#include "backends/win32/tray.hpp"
#include "backends/win32/ui_loop.hpp"
#include "backends/win32/webview2_loader.hpp"
#include "backends/win32/winhttp_transport.hpp"
#include "platform/app.hpp"
#include "platform/common/pool_executor.hpp"

namespace morvane::backends::win32 {

class Win32DesktopApp final : public platform::App, public platform::AppBuilder {
 public:
  // `identifier` names what must be known before any configuration is read: the instance, the
  // configuration folder, the web views' profile. Threads: the entry point's, which must be a
  // COM single-threaded apartment (WebView2 asks it).
  explicit Win32DesktopApp(std::string identifier);
  ~Win32DesktopApp() override;
  Win32DesktopApp(const Win32DesktopApp&) = delete;
  Win32DesktopApp& operator=(const Win32DesktopApp&) = delete;

  // platform::App. The tray, the shortcut and the notifier exist once run() has taken the
  // instance; the launch-at-startup service once it is registered.
  std::shared_ptr<platform::Window> window(std::string_view label) override;
  std::expected<std::shared_ptr<platform::Window>, platform::Error> build_window(
      const platform::WindowSpec& spec) override;
  platform::LaunchAtStartup& launch_at_startup() override;
  platform::Notifier& notifier() override { return *notifier_; }
  platform::ShellOpener& shell_opener() override { return opener_; }
  platform::UpdaterTransport& updater() override { return transport_; }
  platform::InstallerStarter& installer_starter() override { return installer_starter_; }
  platform::Paths& paths() override { return paths_; }
  platform::GlobalShortcut& global_shortcut() override { return *shortcut_; }
  platform::Tray& tray() override { return *tray_; }
  platform::PermissionPrompt& permission_prompt() override { return *prompt_; }
  platform::Executor& executor() override { return executor_; }
  const platform::Clock& clock() const override { return clock_; }
  const platform::AssetOrigin& asset_origin() const override { return assets_; }
  const std::vector<std::string>& arguments() const override { return arguments_; }
  void exit(int status) override;
  void cleanup_before_exit() override;
  void end_process(int status) override;

  // What a request from the system to end the program does (taskkill without /F, the session
  // ending): `handler`, set before run(); without one the program exits with status 0.
  // Threads: the entry point's, before run(); the handler is called on the loop's thread.
  void on_end_request(std::function<void()> handler) { end_request_ = std::move(handler); }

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
  // Once the instance is this process's: the loop and what lives on it.
  [[nodiscard]] std::expected<void, platform::Error> start_services();
  // The desktop window's web view needs the runtime: the loader, the runtime's version, then the
  // environment, which comes back on the loop. Threads (these four): the loop's.
  [[nodiscard]] std::expected<void, platform::Error> start_web_view();
  void on_environment(std::expected<EnvironmentRef, platform::Error> environment);
  void fail_start(platform::Error error);
  void on_second_launch(const platform::common::Launch& launch);
  [[nodiscard]] std::expected<std::shared_ptr<FrameWindow>, platform::Error> create_window(
      const platform::WindowSpec& spec);
  [[nodiscard]] bool handle_close(FrameWindow& window);
  [[nodiscard]] std::string page_url(const platform::WindowContent& content) const;

  std::string identifier_;
  std::optional<platform::PlatformConfig> config_;
  std::optional<platform::Error> start_error_;  // the loop's thread only
  std::mutex exit_mutex_;
  std::optional<int> exit_status_;  // under exit_mutex_

  platform::SecondInstanceHandler second_instance_;
  platform::ShortcutHandler shortcut_handler_;
  platform::CommandHandler command_handler_;
  platform::WindowEventListener window_listener_;
  platform::SetupHook setup_hook_;
  std::function<void()> end_request_;

  std::unique_ptr<morvane::backends::win32::Win32LaunchAtStartup> autostart_;
  morvane::backends::win32::ShellOpener opener_;
  morvane::backends::win32::WinHttpTransport transport_;
  morvane::backends::win32::ShellInstallerStarter installer_starter_;
  morvane::backends::win32::KnownFolderPaths paths_;
  std::vector<std::string> arguments_ = morvane::backends::win32::current_launch().args;
  platform::common::PoolExecutor executor_;
  platform::common::SystemClock clock_;
  platform::AssetOrigin assets_;

  // Made by run() once the instance is this process's, in this order, and gone in reverse.
  std::unique_ptr<morvane::backends::win32::UiLoop> loop_;
  std::unique_ptr<morvane::backends::win32::NotifyIconTray> tray_;
  std::unique_ptr<morvane::backends::win32::BalloonNotifier> notifier_;
  std::unique_ptr<morvane::backends::win32::HotKeyShortcut> shortcut_;
  std::unique_ptr<TaskDialogPermissionPrompt> prompt_;

  std::optional<WebView2Loader> loader_;
  EnvironmentRef environment_;

  std::mutex windows_mutex_;
  std::map<std::string, std::shared_ptr<FrameWindow>, std::less<>> windows_;

  // Last, so that its serving thread, which posts to the loop, ends before anything else goes.
  morvane::backends::win32::InstanceGuard instance_guard_;
};

}  // namespace morvane::backends::win32
