#include "backends/win32/win32_app.hpp"

#include <cstdio>
#include <cstdlib>

#include "backends/win32/local_page.hpp"
#include "backends/win32/runtime_missing_dialog.hpp"

namespace morvane::backends::win32 {

using platform::Error;

Win32DesktopApp::Win32DesktopApp(std::string identifier)
    : AppBase(current_launch().args, loop_, instance_, local_page_url("/")),
      identifier_(std::move(identifier)),
      paths_(identifier_),
      assets_(local_page_origin()),
      instance_(identifier_) {}

Win32DesktopApp::~Win32DesktopApp() = default;

platform::LaunchAtStartup& Win32DesktopApp::launch_at_startup() {
  if (!autostart_) {
    // A program error, not a state of the machine: every entry point registers it first.
    std::fputs("launch at startup used before it was registered\n", stderr);
    std::abort();
  }
  return *autostart_;
}

std::expected<std::shared_ptr<platform::Window>, Error> Win32DesktopApp::make_window_impl(
    const platform::WindowSpec& spec, const std::string& url, platform::WindowHooks hooks) {
  auto made = FrameWindow::create(*loop_.ui(), environment_.get(), *this, spec, url,
                                  std::move(hooks), config().content_security_policy);
  if (!made) return std::unexpected(made.error());
  return std::shared_ptr<platform::Window>(std::move(*made));
}

void Win32DesktopApp::configure_launch_at_startup_impl(platform::LaunchAtStartupSettings settings) {
  autostart_ = std::make_unique<Win32LaunchAtStartup>(std::move(settings));
}

std::expected<void, Error> Win32DesktopApp::start_services_impl() {
  if (auto started = loop_.start(); !started) return started;
  UiLoop& loop = *loop_.ui();
  tray_ = std::make_unique<NotifyIconTray>(loop);
  notifier_ = std::make_unique<BalloonNotifier>(*tray_);
  shortcut_ = std::make_unique<HotKeyShortcut>(
      loop, [this](std::string_view shortcut, platform::ShortcutState state) {
        shortcut_pressed(shortcut, state);
      });
  prompt_ = std::make_unique<TaskDialogPermissionPrompt>(loop, [this](std::string_view label) {
    const auto shown = window_as<FrameWindow>(label);
    return shown ? shown->handle() : HWND{nullptr};
  });
  return {};
}

std::expected<void, Error> Win32DesktopApp::start_web_views_impl() {
  if (auto web_view = start_web_view(); !web_view) {
    // The runtime (or its loader) is missing: the user is told, and start-up ends once they
    // have read it. Launches made meanwhile are still taken, as the dialog serves the loop.
    show_runtime_missing_dialog(opener_);
    return web_view;
  }
  return {};
}

std::expected<void, Error> Win32DesktopApp::start_web_view() {
  auto loader = WebView2Loader::open(executable_path().parent_path());
  if (!loader) return std::unexpected(loader.error());
  if (auto version = loader->runtime_version(); !version) return std::unexpected(version.error());
  loader_ = std::move(*loader);
  auto data = web_view_data_folder(identifier_);
  if (!data) return std::unexpected(data.error());
  return loader_->create_environment(
      *data, [this](auto environment) { on_environment(std::move(environment)); });
}

void Win32DesktopApp::on_environment(std::expected<EnvironmentRef, Error> environment) {
  if (!environment) {
    show_runtime_missing_dialog(opener_);
    return fail_start(environment.error());
  }
  environment_ = std::move(*environment);
  start_program();
}

}  // namespace morvane::backends::win32
