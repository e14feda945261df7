#include "backends/win32/win32_app.hpp"

#include <sodium.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "backends/win32/bridge_script.hpp"
#include "backends/win32/local_page.hpp"
#include "backends/win32/runtime_missing_dialog.hpp"
#include "platform/common/c_boundary.hpp"
#include "workspace/show.hpp"

namespace morvane::backends::win32 {

using platform::Error;

namespace {

// How long a launch waits for the running instance to take it. Taking one is a matter of
// milliseconds; this only bounds the wait for an instance that is still making its window, or
// that has stopped answering.
constexpr auto kHandOverPatience = std::chrono::seconds(30);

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
    : identifier_(std::move(identifier)),
      paths_(identifier_),
      assets_(local_page_origin()),
      instance_guard_(identifier_) {}

Win32DesktopApp::~Win32DesktopApp() = default;

std::shared_ptr<platform::Window> Win32DesktopApp::window(std::string_view label) {
  std::lock_guard lock(windows_mutex_);
  const auto found = windows_.find(label);
  return found == windows_.end() ? nullptr : found->second;
}

std::expected<std::shared_ptr<platform::Window>, Error> Win32DesktopApp::build_window(
    const platform::WindowSpec& spec) {
  if (!loop_) return std::unexpected(Error{"application not running"});
  return loop_->run([&]() -> std::expected<std::shared_ptr<platform::Window>, Error> {
    if (window(spec.label)) return std::unexpected(Error{"a window with this label exists"});
    return create_window(spec);
  });
}

platform::LaunchAtStartup& Win32DesktopApp::launch_at_startup() {
  if (!autostart_) {
    // A program error, not a state of the machine: every entry point registers it first.
    std::fputs("launch at startup used before it was registered\n", stderr);
    std::abort();
  }
  return *autostart_;
}

std::string Win32DesktopApp::page_url(const platform::WindowContent& content) const {
  if (content.kind == platform::ContentKind::kRemote) return content.location;
  const std::string_view path = content.location;
  return local_page_url(path.starts_with('/') ? std::string(path) : "/" + std::string(path));
}

std::expected<std::shared_ptr<FrameWindow>, Error> Win32DesktopApp::create_window(
    const platform::WindowSpec& spec) {
  FrameWindow::Hooks hooks{
      [this](FrameWindow& closing) { return handle_close(closing); },
      [this, label = spec.label](platform::CommandCall call) {
        if (!command_handler_) {
          return call.respond(std::unexpected(std::string(kBridgeUnavailable)));
        }
        // The record names the window the call came through, whatever the host filled in.
        call.caller.window_label = label;
        command_handler_(*this, std::move(call));
      },
      [this](FrameWindow& gone) {
        // Not from inside the window's own procedure: the map may hold the last reference.
        const std::string label = gone.label();
        (void)loop_->post([this, label] {
          std::lock_guard lock(windows_mutex_);
          windows_.erase(label);
        });
      },
      config_ ? config_->content_security_policy : std::string()};
  auto created = FrameWindow::create(*loop_, environment_.get(), *this, spec,
                                     page_url(spec.content), std::move(hooks));
  if (!created) return created;
  std::lock_guard lock(windows_mutex_);
  windows_[spec.label] = *created;
  return created;
}

bool Win32DesktopApp::handle_close(FrameWindow& closing) {
  platform::WindowEvent event(platform::WindowEventKind::kCloseRequested);
  if (window_listener_) window_listener_(*this, closing, event);
  return event.vetoed();
}

void Win32DesktopApp::exit(int status) {
  {
    std::lock_guard lock(exit_mutex_);
    exit_status_ = status;
  }
  if (loop_) (void)loop_->quit(status);
}

void Win32DesktopApp::cleanup_before_exit() {
  // The installer may start the new version before this process is gone; it must become the
  // running instance rather than hand itself over to this one.
  instance_guard_.release();
}

void Win32DesktopApp::end_process(int status) {
  std::cout.flush();
  std::cerr.flush();
  // Not exit(): nothing of the program may run after this, and other threads are still working.
  std::_Exit(status);
}

void Win32DesktopApp::register_single_instance(platform::SecondInstanceHandler handler) {
  second_instance_ = std::move(handler);
}
void Win32DesktopApp::register_launch_at_startup(platform::LaunchAtStartupSettings settings) {
  autostart_ =
      std::make_unique<morvane::backends::win32::Win32LaunchAtStartup>(std::move(settings));
}
void Win32DesktopApp::register_notifications() {}
void Win32DesktopApp::register_shell_opener() {}
void Win32DesktopApp::register_updater() {}
void Win32DesktopApp::register_global_shortcut(platform::ShortcutHandler handler) {
  shortcut_handler_ = std::move(handler);
}
void Win32DesktopApp::register_command_handler(platform::CommandHandler handler) {
  command_handler_ = std::move(handler);
}
void Win32DesktopApp::register_window_event_listener(platform::WindowEventListener listener) {
  window_listener_ = std::move(listener);
}
void Win32DesktopApp::register_setup(platform::SetupHook hook) {
  setup_hook_ = std::move(hook);
}

std::expected<void, Error> Win32DesktopApp::start_services() {
  loop_ = std::make_unique<morvane::backends::win32::UiLoop>(
      morvane::backends::win32::UiLoop::Home::kCallingThread);
  if (auto started = loop_->started(); !started) return started;
  // Kept, whoever asks it to close: the tray, the hot key and every post() live on it.
  loop_->on_end_request([this](UiLoop::EndRequest) {
    if (end_request_) return end_request_();
    exit(0);
  });
  NotifyIconSettings tray_settings;
  // Until the setup hook has run the failure is the start's; later there is none (the hook has
  // its icon, and a lost icon comes back when Explorer returns).
  tray_settings.on_gave_up = [this](Error error) { fail_start(std::move(error)); };
  tray_settings.on_balloon_click = [this] { workspace::show_workspace(*this); };
  tray_ =
      std::make_unique<morvane::backends::win32::NotifyIconTray>(*loop_, std::move(tray_settings));
  notifier_ = std::make_unique<morvane::backends::win32::BalloonNotifier>(*tray_);
  shortcut_ = std::make_unique<morvane::backends::win32::HotKeyShortcut>(
      *loop_, [this](std::string_view shortcut, platform::ShortcutState state) {
        if (shortcut_handler_) shortcut_handler_(*this, shortcut, state);
      });
  prompt_ = std::make_unique<TaskDialogPermissionPrompt>(*loop_, [this](std::string_view label) {
    const auto shown = std::static_pointer_cast<FrameWindow>(window(label));
    return shown ? shown->handle() : HWND{nullptr};
  });
  // Later launches arrive on the guard's own thread and are handled on the loop.
  return instance_guard_.serve([this](platform::common::Launch launch) {
    (void)loop_->post([this, launch = std::move(launch)] { on_second_launch(launch); });
  });
}

std::expected<void, Error> Win32DesktopApp::start_web_view() {
  auto loader = WebView2Loader::open(morvane::backends::win32::executable_path().parent_path());
  if (!loader) return std::unexpected(loader.error());
  if (auto version = loader->runtime_version(); !version) return std::unexpected(version.error());
  loader_ = std::move(*loader);
  auto data = web_view_data_folder(identifier_);
  if (!data) return std::unexpected(data.error());
  return loader_->create_environment(
      *data, [this](auto environment) { on_environment(std::move(environment)); });
}

void Win32DesktopApp::fail_start(Error error) {
  start_error_ = std::move(error);
  (void)loop_->quit(EXIT_FAILURE);
}

void Win32DesktopApp::on_environment(std::expected<EnvironmentRef, Error> environment) {
  if (!environment) {
    show_runtime_missing_dialog(opener_);
    return fail_start(environment.error());
  }
  environment_ = std::move(*environment);
  if (auto made = create_window(config_->desktop_window); !made) return fail_start(made.error());
  if (!setup_hook_) return;
  auto ready =
      platform::common::from_c(std::expected<void, Error>(std::unexpected(Error{"setup failed"})),
                               [&] { return setup_hook_(*this); });
  if (!ready) fail_start(ready.error());
}

void Win32DesktopApp::on_second_launch(const platform::common::Launch& launch) {
  loop_->assert_loop_thread();
  if (second_instance_) second_instance_(*this, launch.args, launch.cwd);
}

std::expected<int, Error> Win32DesktopApp::run(const platform::PlatformConfig& config) {
  config_ = config;
  if (sodium_init() < 0) return std::unexpected(Error{"crypto library unavailable"});

  // Before anything is built: a later launch hands itself to the running instance and ends here.
  // When the running instance does not answer in time, this launch fails rather than start a
  // second one.
  auto role = instance_guard_.claim(morvane::backends::win32::current_launch(), kHandOverPatience);
  if (!role) return std::unexpected(role.error());
  if (*role == morvane::backends::win32::InstanceGuard::Role::kHandedOver) return 0;
  leave_install_folder();
  if (auto started = start_services(); !started) return std::unexpected(started.error());

  if (auto web_view = start_web_view(); !web_view) {
    // The runtime (or its loader) is missing: the user is told, and start-up ends once they
    // have read it. Launches made meanwhile are still taken, as the dialog serves the loop.
    show_runtime_missing_dialog(opener_);
    return std::unexpected(web_view.error());
  }
  const int status = loop_->run_messages();
  if (start_error_) return std::unexpected(*start_error_);
  std::lock_guard lock(exit_mutex_);
  return exit_status_.value_or(status);
}

}  // namespace morvane::backends::win32
