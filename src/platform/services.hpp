// One small interface per platform concern. The core decides; these only carry out.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.hpp"
#include "platform/updater_transport.hpp"

namespace morvane::platform {

// Launch at sign-in. The backend is configured once at registration (name, path, arguments).
class LaunchAtStartup {
 public:
  virtual ~LaunchAtStartup() = default;
  // Threads (all three): any; they touch files or the registry only and never wait for the loop.
  [[nodiscard]] virtual std::expected<void, Error> enable() = 0;
  // A registration that does not exist counts as removed.
  [[nodiscard]] virtual std::expected<void, Error> disable() = 0;
  // True only when a registration exists and is not marked disabled.
  [[nodiscard]] virtual std::expected<bool, Error> is_enabled() = 0;
};

struct LaunchAtStartupSettings {
  std::string app_name;
  std::vector<std::string> args;
};

struct Notification {
  std::string title;
  std::string body;
};

class Notifier {
 public:
  virtual ~Notifier() = default;
  // kTimedOut means the service took the request but did not answer in time: it may well show
  // it. Any other error means it was not shown.
  // Threads: any; it never waits for the event loop: GTK speaks D-Bus from the calling thread,
  // with a time-out; Windows hands it to the services' own window thread.
  [[nodiscard]] virtual std::expected<void, Error> show(const Notification& notification) = 0;
};

// Hands a URL, already judged safe by the core, to the desktop's default handler for it.
class ShellOpener {
 public:
  virtual ~ShellOpener() = default;
  // Threads: any; carried out on the event-loop thread, waited for from a worker.
  [[nodiscard]] virtual std::expected<void, Error> open(std::string_view url) = 0;
};

// What a downloaded installer is, read from its first bytes by the core.
enum class InstallerKind {
  kWindowsExecutable,        // "MZ"
  kWindowsInstallerPackage,  // the compound-file signature
  kZipArchive,               // "PK" and a record marker: an archive carrying the installer
  kElfExecutable,            // a Linux program
  kScript,                   // "#!": a script naming its interpreter
  kDebianPackage,            // an "ar" archive whose first member is "debian-binary"
};

// Starts a downloaded installer.
class InstallerStarter {
 public:
  virtual ~InstallerStarter() = default;
  // Starts the installer at `program`, of `kind`, with `args`, each reaching it as one argument
  // whatever it contains, detached from this process so that it outlives it. Returns once it has
  // started, or with an error when it could not be; a kind this system does not run is kRefused.
  // Threads: any; it never waits for the event loop.
  [[nodiscard]] virtual std::expected<void, Error> start(InstallerKind kind,
                                                         const std::filesystem::path& program,
                                                         std::span<const std::string> args) = 0;
};

class Paths {
 public:
  virtual ~Paths() = default;
  // The per-user configuration folder named after the application identifier.
  // Threads: any; no event-loop wait.
  [[nodiscard]] virtual std::expected<std::filesystem::path, Error> app_config_dir() = 0;
};

enum class ShortcutState { kPressed, kReleased };

class GlobalShortcut {
 public:
  virtual ~GlobalShortcut() = default;
  // Threads: any; carried out on the event-loop thread, waited for from a worker. The handler
  // given at registration is called on the event-loop thread.
  [[nodiscard]] virtual std::expected<void, Error> register_shortcut(std::string_view shortcut) = 0;
};

struct MenuItemSpec {
  std::string id;
  std::string text;
  bool enabled = true;
  std::optional<std::string> accelerator;
};

struct MenuItem {
  MenuItemSpec spec;
};

struct Menu {
  std::vector<MenuItem> items;
};

using MenuHandler = std::function<void(std::string_view item_id)>;

class Tray {
 public:
  virtual ~Tray() = default;
  // Threads (all three): any; whatever touches the toolkit is carried out on the event-loop
  // thread and waited for from a worker. `on_item` is called on the event-loop thread.
  [[nodiscard]] virtual std::expected<MenuItem, Error> create_menu_item(
      const MenuItemSpec& spec) = 0;
  [[nodiscard]] virtual std::expected<Menu, Error> create_menu(std::vector<MenuItem> items) = 0;
  // The icon's image is the application's default window icon; it stays until the process ends.
  [[nodiscard]] virtual std::expected<void, Error> create_icon(std::string_view tooltip, Menu menu,
                                                               MenuHandler on_item) = 0;
};

// A question put to the user in a dialog of one window, answered yes or no.
struct PermissionQuestion {
  std::string window_label;
  std::string text;
  std::string allow_label;
  std::string deny_label;
};

class PermissionPrompt {
 public:
  virtual ~PermissionPrompt() = default;
  // Shows the question and hands `answer` true when the user allows, false for every other end
  // (the deny button, closing the dialog, a dialog that could not be shown). Threads: any;
  // returns at once; `answer` is called on the event-loop thread.
  virtual void ask(PermissionQuestion question, std::function<void(bool)> answer) = 0;
};

// Background work. Tasks run on worker threads, never on the event-loop thread.
class Executor {
 public:
  virtual ~Executor() = default;
  // Threads: any; returns at once, never waits for the task. Once stop() has begun, the task is
  // dropped unrun.
  virtual void spawn(std::function<void()> task) = 0;
  // Threads: any; returns at once. Dropped, like spawn()'s, once stop() has begun.
  virtual void spawn_after(std::chrono::milliseconds delay, std::function<void()> task) = 0;
  // The end of background work, for the end of the program: from now on nothing new runs (new
  // tasks, tasks still waiting for a worker and timers are dropped unrun), and the tasks running
  // now are given up to `bound` to finish. True once none is left and the workers are gone;
  // false when some task still runs after `bound`: it is abandoned, still running, and whatever
  // it uses must outlive the process, which should end at once. Threads: any but a worker's (a
  // worker never waits for itself: false at once); a later call waits again.
  [[nodiscard]] virtual bool stop(std::chrono::milliseconds bound) = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Threads: any.
  [[nodiscard]] virtual std::chrono::system_clock::time_point now() const = 0;
};

}  // namespace morvane::platform
