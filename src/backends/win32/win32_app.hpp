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

#include "backends/win32/event_loop.hpp"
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
#include "platform/app_base.hpp"
#include "platform/common/pool_executor.hpp"

namespace morvane::backends::win32 {

class Win32DesktopApp final : public platform::AppBase {
 public:
  // `identifier` names what must be known before any configuration is read: the instance, the
  // configuration folder, the web views' profile. Threads: the entry point's, which must be a
  // COM single-threaded apartment (WebView2 asks it).
  explicit Win32DesktopApp(std::string identifier);
  ~Win32DesktopApp() override;

  // platform::App: the services. The tray, the shortcut and the notifier exist once run() has
  // taken the instance; the launch-at-startup service once it is registered.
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

  // What a request from the system to end the program does (taskkill without /F, the session
  // ending): `handler`, set before run(); without one the program exits with status 0.
  // Threads: the entry point's, before run(); the handler is called on the loop's thread.
  void on_end_request(std::function<void()> handler) { end_request_ = std::move(handler); }

 private:
  // platform::AppBase
  // The loop and what lives on it.
  std::expected<void, platform::Error> start_services_impl() override;
  // The web view's runtime: the loader, the runtime's version, then the environment, which comes
  // back on the loop.
  std::expected<void, platform::Error> start_web_views_impl() override;
  void configure_launch_at_startup_impl(platform::LaunchAtStartupSettings settings) override;
  std::expected<std::shared_ptr<platform::Window>, platform::Error> make_window_impl(
      const platform::WindowSpec& spec, const std::string& url,
      platform::WindowHooks hooks) override;

  struct WebViewFailure {
    platform::Error error;
    bool runtime_missing = false;  // missing, or too old for the program
  };
  [[nodiscard]] std::expected<void, WebViewFailure> start_web_view();
  // Threads (these three): the loop's.
  void on_environment(std::expected<EnvironmentRef, platform::Error> environment);
  void renew_environment(std::function<void(ICoreWebView2Environment*)> ready);
  void web_view_failed(const std::string& label, const platform::Error& error);

  std::string identifier_;
  std::function<void()> end_request_;

  std::unique_ptr<Win32LaunchAtStartup> autostart_;
  ShellOpener opener_;
  WinHttpTransport transport_;
  ShellInstallerStarter installer_starter_;
  KnownFolderPaths paths_;
  platform::common::PoolExecutor executor_;
  platform::common::SystemClock clock_;
  platform::AssetOrigin assets_;

  // Made by run() once the instance is this process's, in this order, and gone in reverse.
  UiEventLoop loop_;
  std::unique_ptr<NotifyIconTray> tray_;
  std::unique_ptr<BalloonNotifier> notifier_;
  std::unique_ptr<HotKeyShortcut> shortcut_;
  std::unique_ptr<TaskDialogPermissionPrompt> prompt_;

  std::optional<WebView2Loader> loader_;
  EnvironmentRef environment_;
  std::vector<EnvironmentRef> retired_;  // environments replaced, kept for windows on them
  std::vector<std::function<void(ICoreWebView2Environment*)>> renewals_;  // waiting for one

  // Last, so that its serving thread, which posts to the loop, ends before anything else goes.
  GuardedInstance instance_;
};

}  // namespace morvane::backends::win32
