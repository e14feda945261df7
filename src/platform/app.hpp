// The application handle and the builder the entry point registers everything with.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/bridge.hpp"
#include "platform/error.hpp"
#include "platform/services.hpp"
#include "platform/window.hpp"

namespace morvane::platform {

// What the handle gives hooks, handlers and tasks.
class App {
 public:
  virtual ~App() = default;

  // Threads: any; no event-loop wait.
  [[nodiscard]] virtual std::shared_ptr<Window> window(std::string_view label) = 0;
  // Threads: any; the window is built on the event-loop thread, and a worker waits for it.
  [[nodiscard]] virtual std::expected<std::shared_ptr<Window>, Error> build_window(
      const WindowSpec& spec) = 0;

  // Threads (the services and the origin): any; each service states its own rule.
  [[nodiscard]] virtual LaunchAtStartup& launch_at_startup() = 0;
  [[nodiscard]] virtual Notifier& notifier() = 0;
  [[nodiscard]] virtual ShellOpener& shell_opener() = 0;
  [[nodiscard]] virtual UpdaterTransport& updater() = 0;
  [[nodiscard]] virtual InstallerStarter& installer_starter() = 0;
  [[nodiscard]] virtual Paths& paths() = 0;
  [[nodiscard]] virtual GlobalShortcut& global_shortcut() = 0;
  [[nodiscard]] virtual Tray& tray() = 0;
  [[nodiscard]] virtual PermissionPrompt& permission_prompt() = 0;
  [[nodiscard]] virtual Executor& executor() = 0;
  [[nodiscard]] virtual const Clock& clock() const = 0;
  [[nodiscard]] virtual const AssetOrigin& asset_origin() const = 0;

  // The program's own command-line arguments, without the program path. Threads: any.
  [[nodiscard]] virtual const std::vector<std::string>& arguments() const = 0;

  // Ends the event loop; the process exits with `status`. Threads: any; returns at once.
  virtual void exit(int status) = 0;
  // What an ordinary exit does before the process ends, done now because the process is about to
  // end without one: for instance, giving up the single-instance guard, so that a program started
  // next becomes the running instance rather than handing itself to this one. The program carries
  // on if it does not end after all. Threads: any.
  virtual void cleanup_before_exit() = 0;
  // Ends the process at once with `status`; nothing of the program runs after it. Only a test
  // double returns. Threads: any.
  virtual void end_process(int status) = 0;

  // Managed state: one instance per type, registered once during setup. Threads: any.
  template <class T>
  void manage(std::shared_ptr<T> value) {
    std::lock_guard lock(managed_mutex_);
    managed_[std::type_index(typeid(T))] = std::move(value);
  }
  template <class T>
  [[nodiscard]] std::shared_ptr<T> state() const {
    std::lock_guard lock(managed_mutex_);
    auto found = managed_.find(std::type_index(typeid(T)));
    return found == managed_.end() ? nullptr : std::static_pointer_cast<T>(found->second);
  }

 private:
  mutable std::mutex managed_mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> managed_;
};

// A later launch: its arguments, its working folder and the leave to raise a window its desktop
// gave it (see Window::focus), empty when it came with none.
using SecondInstanceHandler =
    std::function<void(App&, const std::vector<std::string>& args, const std::string& cwd,
                       std::string_view activation_token)>;
using ShortcutHandler = std::function<void(App&, std::string_view shortcut, ShortcutState)>;
using CommandHandler = std::function<void(App&, CommandCall)>;
using WindowEventListener = std::function<void(App&, Window&, WindowEvent&)>;
using SetupHook = std::function<std::expected<void, Error>(App&)>;

// What the platform builds the application from.
struct PlatformConfig {
  std::string product_name;
  std::string identifier;
  std::string version;
  WindowSpec desktop_window;
  // The local page's policy; the backend appends the build-time script hash to script-src.
  std::string content_security_policy;
  // What a page's call is answered with when no command handler is registered.
  std::string bridge_unavailable;
  // Whether the web views keep cookies across starts, in their own data folder, readable by the
  // user alone: a workspace's sign-in outlives a restart as it does in a browser.
  bool keep_cookies = false;
};

// Services are initialised in registration order; the single-instance service acts before any
// window exists. Threads: the entry point's thread, which becomes the event-loop thread; the
// handlers registered here are called on the event-loop thread, the command handler on the
// thread that delivers bridge calls (the event-loop thread on WebKitGTK).
class AppBuilder {
 public:
  virtual ~AppBuilder() = default;
  virtual void register_single_instance(SecondInstanceHandler on_second_instance) = 0;
  virtual void register_launch_at_startup(LaunchAtStartupSettings settings) = 0;
  virtual void register_notifications() = 0;
  virtual void register_shell_opener() = 0;
  virtual void register_updater() = 0;
  virtual void register_global_shortcut(ShortcutHandler on_shortcut) = 0;
  virtual void register_command_handler(CommandHandler handler) = 0;
  virtual void register_window_event_listener(WindowEventListener listener) = 0;
  virtual void register_setup(SetupHook hook) = 0;
  // Builds the application and runs its event loop. Returns the exit status once the loop ends,
  // or an error when the application cannot be built or the setup hook fails.
  [[nodiscard]] virtual std::expected<int, Error> run(const PlatformConfig& config) = 0;
};

}  // namespace morvane::platform
