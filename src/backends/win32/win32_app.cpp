#include "backends/win32/win32_app.hpp"

#include <cstdio>
#include <cstdlib>

#include "backends/win32/local_page.hpp"
#include "backends/win32/runtime_missing_dialog.hpp"
#include "workspace/show.hpp"

namespace morvane::backends::win32 {

using platform::Error;

namespace {

// The program is started in its own folder (by the setup program, the Start menu, Explorer), and
// a working folder is held open for as long as the process runs: an update could not move the
// folder aside until the program had gone. The system's folder is always there, and nothing is
// ever read from or written to it by a relative name.
void leave_install_folder() {
  std::wstring system(MAX_PATH, L'\0');
  const UINT length = GetSystemDirectoryW(system.data(), static_cast<UINT>(system.size()));
  if (length == 0 || length >= system.size()) return;
  system.resize(length);
  SetCurrentDirectoryW(system.c_str());
}

}  // namespace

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
  FrameWindow::WebViewSupport support{
      [this](std::function<void(ICoreWebView2Environment*)> ready) {
        renew_environment(std::move(ready));
      },
      [this, label = spec.label](const Error& error) { web_view_failed(label, error); }};
  auto made =
      FrameWindow::create(*loop_.ui(), environment_.get(), *this, spec, url, std::move(hooks),
                          config().content_security_policy, std::move(support));
  if (!made) return std::unexpected(made.error());
  return std::shared_ptr<platform::Window>(std::move(*made));
}

void Win32DesktopApp::configure_launch_at_startup_impl(platform::LaunchAtStartupSettings settings) {
  autostart_ = std::make_unique<Win32LaunchAtStartup>(std::move(settings));
}

std::expected<void, Error> Win32DesktopApp::start_services_impl() {
  // Only the instance lives on; a launch handed over has ended by now.
  leave_install_folder();
  if (auto started = loop_.start(); !started) return started;
  UiLoop& loop = *loop_.ui();
  opener_.defer_on(&loop);
  // Kept, whoever asks it to close: the tray, the hot key and every post() live on it.
  loop.on_end_request([this](UiLoop::EndRequest) {
    if (end_request_) return end_request_();
    exit(0);
  });
  NotifyIconSettings tray_settings;
  // Until the setup hook has run the failure is the start's; later there is none (the hook has
  // its icon, and a lost icon comes back when Explorer returns).
  tray_settings.on_gave_up = [this](Error error) { fail_start(std::move(error)); };
  tray_settings.on_balloon_click = [this] { workspace::show_workspace(*this); };
  tray_ = std::make_unique<NotifyIconTray>(loop, std::move(tray_settings));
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
    // The runtime is missing or too old: the user is told, and start-up ends once they have read
    // it. Launches made meanwhile are still taken, as the dialog serves the loop. Any other
    // failure ends with the fatal start message that names it.
    if (web_view.error().runtime_missing) show_runtime_missing_dialog(opener_);
    return std::unexpected(std::move(web_view.error().error));
  }
  return {};
}

std::expected<void, Win32DesktopApp::WebViewFailure> Win32DesktopApp::start_web_view() {
  auto loader = WebView2Loader::open(executable_path().parent_path());
  if (!loader) return std::unexpected(WebViewFailure{loader.error(), false});
  // The loader tells a missing runtime from its other failures as "not found".
  if (auto version = loader->runtime_version(); !version) {
    return std::unexpected(
        WebViewFailure{version.error(), version.error().kind == platform::ErrorKind::kNotFound});
  }
  loader_ = std::move(*loader);
  auto data = web_view_data_folder(identifier_);
  if (!data) return std::unexpected(WebViewFailure{data.error(), false});
  auto created = loader_->create_environment(
      *data, [this](auto environment) { on_environment(std::move(environment)); });
  if (!created) {
    return std::unexpected(
        WebViewFailure{created.error(), created.error().kind == platform::ErrorKind::kNotFound});
  }
  return {};
}

void Win32DesktopApp::renew_environment(std::function<void(ICoreWebView2Environment*)> ready) {
  // Every window of the environment hears of its browser process at once: one new environment
  // serves them all.
  renewals_.push_back(std::move(ready));
  if (renewals_.size() > 1) return;
  const auto answer = [this](ICoreWebView2Environment* fresh) {
    for (auto& waiting : std::exchange(renewals_, {})) waiting(fresh);
  };
  auto data = web_view_data_folder(identifier_);
  if (!loader_ || !data) return answer(nullptr);
  auto asked = loader_->create_environment(*data, [this, answer](auto made) {
    if (!made) return answer(nullptr);
    // The old one stays until the program ends: a window may hold it still.
    retired_.push_back(std::exchange(environment_, std::move(*made)));
    answer(environment_.get());
  });
  if (!asked) answer(nullptr);
}

void Win32DesktopApp::web_view_failed(const std::string& label, const Error& error) {
  // The settings page is how the user quits, updates and changes anything: a program without it
  // cannot be used, and ends as a start that failed does.
  if (label != config().desktop_window.label) return;
  show_runtime_missing_dialog(opener_);
  fail_start(error);
}

void Win32DesktopApp::on_environment(std::expected<EnvironmentRef, Error> environment) {
  if (!environment) {
    // A runtime too old for the program, or gone since its version was read, is "not found"
    // here too; a profile folder that cannot be used is not.
    if (environment.error().kind == platform::ErrorKind::kNotFound) {
      show_runtime_missing_dialog(opener_);
    }
    return fail_start(environment.error());
  }
  environment_ = std::move(*environment);
  start_program();
}

}  // namespace morvane::backends::win32
