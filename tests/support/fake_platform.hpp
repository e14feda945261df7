// An in-memory platform for unit tests: windows whose URL and failures a test sets, and a record
// of what the core asked the platform to do.
#pragma once

#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/growing_buffer.hpp"
#include "controls/admission.hpp"
#include "platform/app_base.hpp"

namespace morvane::test_support {

using platform::Error;

// A shared, thread-safe log of window operations ("desktop:show", ...).
class OperationLog {
 public:
  void add(std::string entry);
  [[nodiscard]] std::vector<std::string> entries() const;
  void clear();

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> entries_;
};

class FakeWindow final : public platform::Window {
 public:
  FakeWindow(std::string label, std::string url, OperationLog& log);

  [[nodiscard]] const std::string& label() const override { return label_; }
  [[nodiscard]] std::expected<void, Error> show() override;
  [[nodiscard]] std::expected<void, Error> hide() override;
  [[nodiscard]] std::expected<void, Error> focus() override;
  // Logged as "label:focus with TOKEN".
  [[nodiscard]] std::expected<void, Error> focus_with_token(
      std::string_view activation_token) override;
  [[nodiscard]] std::expected<void, Error> navigate(std::string_view url) override;

  // The URL of the page the window shows, as its web view would report it; an error while it
  // cannot say.
  [[nodiscard]] std::expected<std::string, Error> current_url() const;
  void set_url(std::string url);
  void set_url_unavailable();
  void fail_operations(bool fail);
  [[nodiscard]] bool visible() const;

 private:
  std::expected<void, Error> record(std::string_view operation);

  const std::string label_;
  OperationLog& log_;
  mutable std::mutex mutex_;
  std::optional<std::string> url_;
  bool fail_ = false;
  bool visible_ = false;
};

class FakeLaunchAtStartup final : public platform::LaunchAtStartup {
 public:
  std::expected<void, Error> enable() override;
  std::expected<void, Error> disable() override;
  std::expected<bool, Error> is_enabled() override;

  std::mutex mutex;
  bool registered = false;
  bool fail_changes = false;
  bool fail_query = false;
  // Makes is_enabled() throw, as a broken backend might.
  std::optional<std::string> throw_on_query;
  std::vector<std::string> requests;
};

class FakeNotifier final : public platform::Notifier {
 public:
  std::expected<void, Error> show(const platform::Notification& notification) override;
  std::mutex mutex;
  std::vector<platform::Notification> shown;
  bool fail = false;
  platform::ErrorKind fail_kind = platform::ErrorKind::kFailed;  // what a failure reports
  // Runs inside show(), before it answers, as work on another thread meanwhile would.
  std::function<void()> while_showing;
  // The user clicks a notification, as the system reports it, with the leave to raise a window
  // it gave for the click.
  void click(std::string_view activation_token = {}) const { activated(activation_token); }
};

class FakeShellOpener final : public platform::ShellOpener {
 public:
  std::expected<void, Error> open(std::string_view url) override;
  std::mutex mutex;
  std::vector<std::string> opened;
};

// Answers each URL as the test scripted it and records every request that reaches it. A URL with
// no script is a refused connection. It reports each scripted step and heeds no answer, as a
// careless backend would: whatever transport rule it keeps, UpdaterTransport::get keeps for it.
class FakeUpdater final : public platform::UpdaterTransport {
 public:
  struct Answer {
    Answer(std::expected<int, Error> status_, std::vector<std::uint8_t> body_ = {},
           std::size_t chunk_ = 4096, std::chrono::milliseconds pause_ = {})
        : status(std::move(status_)), body(std::move(body_)), chunk(chunk_), pause(pause_) {}
    std::expected<int, Error> status;
    std::vector<std::uint8_t> body;  // reported after the status, whatever the status
    std::size_t chunk;               // in pieces of this size
    // The server's silence before each piece, on the fake's own clock: nothing sleeps.
    std::chrono::milliseconds pause;
  };
  void answer(std::string url, Answer answer);
  // Forgets the scripts and the requests made.
  void clear();
  [[nodiscard]] std::vector<platform::HttpRequest> requests_made();
  // Runs inside get() before it answers, as another pass meanwhile would.
  std::function<void(const platform::HttpRequest&)> while_requesting;
  // Runs before each chunk of a 2xx body is handed over, with the bytes handed over so far: time
  // passing on a slow line, for instance.
  std::function<void(const platform::HttpRequest&, std::size_t handed)> before_chunk;

 protected:
  std::expected<void, Error> carry_out(const platform::HttpRequest& request,
                                       platform::HttpExchange& exchange) override;
  std::chrono::steady_clock::time_point now() const override;

 private:
  std::atomic<std::chrono::steady_clock::rep> clock_{0};
  std::mutex mutex_;
  // Shared, not copied for each request: a benchmark's answer is an installer of 100 MiB.
  std::map<std::string, std::shared_ptr<const Answer>, std::less<>> answers_;
  std::vector<platform::HttpRequest> requests_;
};

class FakeInstallerStarter final : public platform::InstallerStarter {
 public:
  struct Start {
    platform::InstallerKind kind;
    std::filesystem::path program;
    std::vector<std::string> args;
    std::vector<std::uint8_t> content;  // the file as it was when started
    int cleanups_before = 0;            // pre-exit clean-ups the application had run by then
  };
  std::expected<void, Error> start(platform::InstallerKind kind,
                                   const std::filesystem::path& program,
                                   std::span<const std::string> args) override;
  std::vector<Start> started;
  bool fail = false;
  // When set, a start is recorded and then made by this starter, whose answer is the answer.
  platform::InstallerStarter* real = nullptr;
  const int* cleanups = nullptr;  // the application's count, read at each start
};

class FakePaths final : public platform::Paths {
 public:
  std::expected<std::filesystem::path, Error> app_config_dir() override;
  std::optional<std::filesystem::path> dir;  // nullopt: the folder cannot be resolved
};

class FakeGlobalShortcut final : public platform::GlobalShortcut {
 public:
  std::expected<void, Error> register_shortcut(std::string_view shortcut) override;
  std::vector<std::string> registered;
  bool fail = false;
};

class FakeTray final : public platform::Tray {
 public:
  std::expected<platform::MenuItem, Error> create_menu_item(
      const platform::MenuItemSpec& spec) override;
  std::expected<platform::Menu, Error> create_menu(std::vector<platform::MenuItem> items) override;
  std::expected<void, Error> create_icon(std::string_view tooltip, platform::Menu menu,
                                         platform::MenuHandler on_item) override;

  // Fails the n-th tray operation (1: first item, 2: second item, 3: menu, 4: icon).
  int fail_step = 0;
  std::vector<std::string> steps;
  std::optional<std::string> tooltip;
  std::optional<platform::Menu> menu;
  platform::MenuHandler handler;

 private:
  std::expected<void, Error> step(std::string name);
};

// Holds each question until the test answers it, as a user would.
class FakePermissionPrompt final : public platform::PermissionPrompt {
 public:
  void ask(platform::PermissionQuestion question, std::function<void(bool)> answer) override;
  // Answers the oldest open question; false when none is open.
  bool answer_next(bool granted);

  std::vector<platform::PermissionQuestion> asked;

 private:
  std::deque<std::function<void(bool)>> open_;
};

// Runs spawned work only when the test says so, so ordering is deterministic.
class FakeExecutor final : public platform::Executor {
 public:
  void spawn(std::function<void()> task) override;
  void spawn_after(std::chrono::milliseconds delay, std::function<void()> task) override;
  // Drops what is queued and every timer; nothing queued later runs. Nothing runs on its own
  // here, so nothing is ever abandoned.
  bool stop(std::chrono::milliseconds bound) override;
  [[nodiscard]] bool stopped() const;
  // What stop() answers: false stands for work still running after the bound.
  bool finishes_in_time = true;
  // Runs queued tasks (and any they queue) until none is left; returns how many ran. Timers
  // wait for fire_timers().
  int run_all();
  // Fires the timers set so far, as if their delays had passed, then runs what they queued;
  // timers they set wait for the next call. Returns how many timers fired.
  int fire_timers();
  [[nodiscard]] std::size_t pending() const;
  // The delays of the timers waiting, in the order they were set.
  [[nodiscard]] std::vector<std::chrono::milliseconds> timers() const;

 private:
  mutable std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
  std::deque<std::pair<std::chrono::milliseconds, std::function<void()>>> timers_;
  bool stopped_ = false;
};

class ManualClock final : public platform::Clock {
 public:
  [[nodiscard]] std::chrono::system_clock::time_point now() const override;
  void set(std::chrono::system_clock::time_point now);

 private:
  mutable std::mutex mutex_;
  std::chrono::system_clock::time_point now_{};
};

// Capabilities that admit every command of the table in the `desktop` and `workspace` windows from
// any page with a URL: what a configuration written too widely would do, so that the rules the
// core applies besides the capabilities can be seen to hold on their own.
[[nodiscard]] std::vector<controls::Capability> admit_every_call();

// A downloaded-bytes buffer holding `text`.
[[nodiscard]] base::GrowingBuffer buffer_of(std::string_view text);

inline constexpr std::string_view kAssetScheme = "morvane";
inline constexpr std::string_view kLocalPageUrl = "morvane://localhost/index.html";

// A loop that is always the calling thread: work for it runs at once, and run() only starts the
// program, as a backend's loop does once it runs.
class FakeLoop final : public platform::EventLoop {
 public:
  int run() override;
  void quit(int status) override { quit_with = status; }
  bool run_and_wait(const std::function<void()>& work) override;
  bool post(std::function<void()> work) override;
  // The thread that made the loop is its thread; a test's other threads are workers.
  bool on_loop_thread() const override { return std::this_thread::get_id() == home_; }

  std::function<void()> on_run;
  const std::thread::id home_ = std::this_thread::get_id();
  std::optional<int> quit_with;
};

// The first instance unless the test says another runs; later launches come from the test.
class FakeInstance final : public platform::SingleInstance {
 public:
  std::expected<Role, Error> claim(std::chrono::seconds patience) override;
  std::expected<void, Error> serve(Deliver deliver) override;
  void release() override { ++released; }

  bool another_runs = false;
  std::optional<std::chrono::seconds> patience;
  Deliver deliver;
  int released = 0;
};

// The program's real start-up order (platform::AppBase) over the in-memory services: run() opens
// nothing and runs no loop of its own.
class FakeApp final : public platform::AppBase {
 public:
  FakeApp();

  // platform::App
  platform::LaunchAtStartup& launch_at_startup() override { return launch; }
  platform::Notifier& notifier() override { return notifications; }
  platform::ShellOpener& shell_opener() override { return opener; }
  platform::UpdaterTransport& updater() override { return updates; }
  platform::InstallerStarter& installer_starter() override { return starter; }
  platform::Paths& paths() override { return path_service; }
  platform::GlobalShortcut& global_shortcut() override { return shortcut; }
  platform::Tray& tray() override { return tray_service; }
  platform::PermissionPrompt& permission_prompt() override { return prompt; }
  platform::Executor& executor() override { return tasks; }
  const platform::Clock& clock() const override { return time; }
  const platform::AssetOrigin& asset_origin() const override { return assets_; }
  const std::vector<std::string>& arguments() const override { return args; }
  void end_process(int status) override { ended_with = status; }
  // Its loop returns at once, and the tests go on using the application after it: background
  // work ends with the loop only when a test asks for it.
  void end_background_work(int status) override {
    if (ends_with_loop) AppBase::end_background_work(status);
  }

  // Test controls.
  std::shared_ptr<FakeWindow> add_window(std::string label, std::string url);
  std::shared_ptr<FakeWindow> fake_window(std::string_view label);
  // Delivers a close request the way the platform would; returns whether it was vetoed.
  bool request_close(std::string_view label);
  // A later launch handed over, as the single-instance guard reports it.
  void launch_again(std::vector<std::string> launch_args, std::string cwd,
                    std::string activation_token = {});
  // The global shortcut, as the shortcut service reports it.
  void press_shortcut(std::string_view keys, platform::ShortcutState state);
  // A message a window's page sent: the call its backend decoded (nullopt: not a call), answered
  // through `respond`, as a backend's window hands it over.
  void deliver_message(std::string_view label, std::optional<platform::CommandCall> call,
                       std::function<void(platform::Reply)> respond);
  // The caller record a backend gives for a call from the page the window `label` shows now: its
  // top-level, current document, with the URL the window reports (none while it cannot say).
  [[nodiscard]] platform::Caller caller_in(std::string_view label);
  // Makes a page call from that page and returns its answer, running queued tasks if the command
  // went async.
  platform::Reply call(std::string_view label, std::string name, std::string args_json = "{}");
  // The same for a caller record the test writes, routed through `capabilities` (the program's
  // own by default).
  platform::Reply call_as(platform::Caller caller, std::string name, std::string args_json = "{}");
  platform::Reply call_as(platform::Caller caller, std::string name, std::string args_json,
                          const std::vector<controls::Capability>& capabilities);

  FakeLoop loop;
  FakeInstance instance;
  OperationLog log;
  FakeLaunchAtStartup launch;
  FakeNotifier notifications;
  FakeShellOpener opener;
  FakeUpdater updates;
  FakeInstallerStarter starter;
  FakePaths path_service;
  FakeGlobalShortcut shortcut;
  FakeTray tray_service;
  FakePermissionPrompt prompt;
  FakeExecutor tasks;
  ManualClock time;

  std::optional<platform::LaunchAtStartupSettings> launch_settings;
  std::vector<std::string> args;
  int& cleanups = instance.released;
  std::optional<int> ended_with;
  bool ends_with_loop = false;
  std::optional<platform::PlatformConfig> config;
  std::optional<std::string> fail_build;
  bool fail_window_build = false;
  // What becomes of a window's page: shown at once, failed at once, or told later by the test
  // (through window_hooks).
  enum class PageOutcome { kShown, kFailed, kLater };
  PageOutcome page_outcome = PageOutcome::kShown;
  // Runs inside build_window before it decides, as another thread's work would.
  std::function<void()> while_building;
  std::vector<platform::WindowSpec> built_specs;
  // What the user was told of a start that failed after all.
  std::vector<std::string> start_failures_shown;
  // The status the loop was last asked to end with.
  std::optional<int>& exit_status = loop.quit_with;
  // The windows every window's hooks reported through, by label.
  std::map<std::string, platform::WindowHooks, std::less<>> window_hooks;

 private:
  std::expected<void, Error> open_toolkit_impl(const platform::PlatformConfig& built_from) override;
  std::expected<void, Error> start_services_impl() override { return {}; }
  void configure_launch_at_startup_impl(platform::LaunchAtStartupSettings settings) override {
    launch_settings = std::move(settings);
  }
  std::expected<std::shared_ptr<platform::Window>, Error> make_window_impl(
      const platform::WindowSpec& spec, const std::string& url,
      platform::WindowHooks hooks) override;
  void show_start_failure_impl(const Error& error) override {
    start_failures_shown.push_back(error.message);
  }

  platform::AssetOrigin assets_{{{std::string(kAssetScheme), std::nullopt}}};
  bool adding_ = false;  // add_window() is making the window
};

}  // namespace morvane::test_support
