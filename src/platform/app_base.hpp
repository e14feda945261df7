// The half of an application that every backend shares, written once: the handlers the entry
// point registers, the window table, the close veto, later launches, the setup hook, the bridge's
// entry, the start-up order and the end of the process. A backend derives from it and supplies
// only what touches its toolkit, in the protected `*_impl` methods; it reports what its toolkit
// told it through the protected report methods and never calls a handler itself.
#pragma once

#include <chrono>
#include <condition_variable>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/app.hpp"
#include "platform/event_loop.hpp"

namespace morvane::platform {

// What a backend's window reports to the application that made it.
struct WindowHooks {
  // A close request (the title bar's button, Alt+F4, the window manager); true keeps the window.
  // Threads: event-loop thread.
  std::function<bool(Window&)> close_requested;
  // A message the window's page sent through the bridge: the call it decoded, or nullopt for a
  // message that is not one; `respond` carries the answer back to the calling document. Threads:
  // the thread delivering bridge calls.
  std::function<void(std::optional<CommandCall>, std::function<void(Reply)> respond)> message;
  // The window is gone for good (a close nobody kept). Threads: event-loop thread.
  std::function<void()> gone;
  // The window's web view could not be made, even anew: the window has no page. Threads:
  // event-loop thread.
  std::function<void(const Error&)> page_failed;
  // The window's web view is made and shows its page. A backend whose web view is there as soon as
  // the window is reports it before make_window_impl returns. Threads: event-loop thread.
  std::function<void()> page_ready;
};

class AppBase : public App, public AppBuilder {
 public:
  // How long a launch waits for the running instance to take it. Taking one is a matter of
  // milliseconds; this only bounds the wait for an instance that is still starting, or that has
  // stopped answering.
  static constexpr std::chrono::seconds kHandOverPatience{30};
  // How long build_window waits, off the loop, to learn whether a new window's web view could be
  // made. Past it the window is answered as made: its page may still come.
  static constexpr std::chrono::seconds kPagePatience{30};
  // How long the work still running on the workers when the loop ends is given to finish. The
  // updater's transfer is stopped first and the loop refuses the workers' requests by then, so
  // this only bounds a service that answers slowly (the notification service, for one).
  static constexpr std::chrono::seconds kBackgroundWorkBound{5};

  ~AppBase() override = default;
  AppBase(const AppBase&) = delete;
  AppBase& operator=(const AppBase&) = delete;

  // platform::App: what is the same for every backend.
  [[nodiscard]] std::shared_ptr<Window> window(std::string_view label) final;
  [[nodiscard]] std::expected<std::shared_ptr<Window>, Error> build_window(
      const WindowSpec& spec) final;
  // Only a test double overrides it, to set them after it is made.
  [[nodiscard]] const std::vector<std::string>& arguments() const override { return arguments_; }
  void exit(int status) final;
  void cleanup_before_exit() final { instance_.release(); }
  // Flushes the standard streams and ends the process without running anything of the program
  // (not exit(): other threads are still working). Only a test double overrides it.
  void end_process(int status) override;

  // platform::AppBuilder. Threads: the entry point's, before run().
  void register_single_instance(SecondInstanceHandler handler) final;
  void register_launch_at_startup(LaunchAtStartupSettings settings) final;
  void register_notifications() final;
  void register_shell_opener() final;
  void register_updater() final;
  void register_global_shortcut(ShortcutHandler handler) final;
  void register_command_handler(CommandHandler handler) final;
  void register_window_event_listener(WindowEventListener listener) final;
  void register_setup(SetupHook hook) final;
  // The start-up order, the same for every backend: the crypto library, the toolkit, the single
  // instance (a later launch hands itself over and ends here with 0, before anything is built),
  // the services, then the event loop, in which the backend calls start_program() once its web
  // view can show pages.
  [[nodiscard]] std::expected<int, Error> run(const PlatformConfig& config) final;

  // The services in the order they were registered. Threads: any, after registration.
  [[nodiscard]] std::vector<std::string> registrations() const { return registrations_; }

 protected:
  // `loop` and `instance` are the backend's and must outlive the application; neither is used
  // before run(). A path of the packaged page is served at `local_page_prefix` followed by the
  // path without its "/".
  AppBase(std::vector<std::string> arguments, EventLoop& loop, SingleInstance& instance,
          std::string local_page_prefix);

  // The backend's part. Threads: the entry point's (which becomes the event loop's) unless said.
  // Opens the toolkit (the display, for instance) before anything else is made.
  [[nodiscard]] virtual std::expected<void, Error> open_toolkit_impl(const PlatformConfig&) {
    return {};
  }
  // Makes what lives on the loop (tray, shortcut, notifications, ...) once the instance is this
  // process's.
  [[nodiscard]] virtual std::expected<void, Error> start_services_impl() = 0;
  // Starts what the web views need, once later launches are taken (so that one made while this
  // waits for the user is still handed over). The backend calls start_program() once it is ready.
  [[nodiscard]] virtual std::expected<void, Error> start_web_views_impl() { return {}; }
  // Keeps the launch-at-startup service's settings; called at registration.
  virtual void configure_launch_at_startup_impl(LaunchAtStartupSettings settings) = 0;
  // Makes a window from `spec`, shown, on `url`, reporting through `hooks`. Threads: the loop's.
  [[nodiscard]] virtual std::expected<std::shared_ptr<Window>, Error> make_window_impl(
      const WindowSpec& spec, const std::string& url, WindowHooks hooks) = 0;
  // Tells the user the program cannot start after all (the desktop window has no page), before it
  // ends with `error`. Threads: the loop's.
  virtual void show_start_failure_impl(const Error& error) { (void)error; }

  // The end of the program once the loop has returned, before anything the workers use is
  // destroyed: the updater's transfer stops, then background work (kBackgroundWorkBound); when
  // some of it still runs after that, the process ends at once with `status`, as destroying the
  // application would pull it from under that work. Only a test double overrides it, to go on
  // using the application after its loop, which returns at once there.
  virtual void end_background_work(int status);

  // What the backend reports.
  // The loop runs and the web view can show pages: the desktop window, then the setup hook.
  // Threads: the loop's; once.
  void start_program();
  // Start-up cannot go on: the loop ends and run() answers `error`. Threads: the loop's.
  void fail_start(Error error);
  // A later launch of the program handed itself over, with the leave to raise a window its
  // desktop gave it (empty for none; see Window::focus_with_token). Threads: any.
  void second_launch(std::vector<std::string> args, std::string cwd,
                     std::string activation_token = {});
  // The global shortcut was pressed or released. Threads: the loop's.
  void shortcut_pressed(std::string_view shortcut, ShortcutState state);

  // The configuration run() was given; only valid from run() on.
  [[nodiscard]] const PlatformConfig& config() const { return *config_; }
  // A window of the table as the backend's own type. Threads: any.
  template <class BackendWindow>
  [[nodiscard]] std::shared_ptr<BackendWindow> window_as(std::string_view label) {
    return std::static_pointer_cast<BackendWindow>(window(label));
  }
  // The command handler, for a test double that delivers calls the way the bridge does.
  [[nodiscard]] const CommandHandler& command_handler() const { return command_handler_; }

 private:
  // Threads: the loop's.
  [[nodiscard]] std::expected<std::shared_ptr<Window>, Error> create_window(const WindowSpec& spec);
  [[nodiscard]] std::string page_url(const WindowContent& content) const;
  bool close_requested(Window& window);
  void page_failed(const std::string& label, const Error& error);
  void page_ready(const std::string& label);
  void deliver(const std::string& label, std::optional<CommandCall> call,
               std::function<void(Reply)> respond);

  const std::vector<std::string> arguments_;
  EventLoop& loop_;
  SingleInstance& instance_;
  const std::string local_page_prefix_;
  std::optional<PlatformConfig> config_;
  std::vector<std::string> registrations_;

  SecondInstanceHandler second_instance_;
  ShortcutHandler shortcut_handler_;
  CommandHandler command_handler_;
  WindowEventListener window_listener_;
  SetupHook setup_hook_;

  std::mutex status_mutex_;
  std::optional<int> exit_status_;    // under status_mutex_
  std::optional<Error> start_error_;  // under status_mutex_
  bool started_ = false;              // the loop's thread only

  enum class Page { kComing, kShown, kFailed };
  std::mutex windows_mutex_;
  std::map<std::string, std::shared_ptr<Window>, std::less<>> windows_;
  // Whether each window made has its page, under windows_mutex_; told of each change.
  std::map<std::string, Page, std::less<>> pages_;
  std::condition_variable pages_changed_;
};

}  // namespace morvane::platform
