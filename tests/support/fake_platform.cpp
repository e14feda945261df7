/*
 * Records what the core asks of the platform and answers with the success or failure a test chose
 * beforehand. FakeApp joins the services: its loop's run() starts the program, windows are built
 * through make_window_impl(), and the hooks kept there let a test send closes and page messages
 * back in. Work given to FakeExecutor waits for run_all() or fire_timers(), while FakeLoop runs
 * work at once on the calling thread. Page calls go through deliver_call(), which drains the
 * executor before it reads the answer. Services with a mutex release it before running a test's
 * hook or a queued task.
 */
#include "support/fake_platform.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <utility>

#include "controls/commands.hpp"

namespace morvane::test_support {

void OperationLog::add(std::string entry) {
  std::lock_guard lock(mutex_);
  entries_.push_back(std::move(entry));
}
// Returns a copy made under the lock, so a caller can walk it while other threads go on adding.
std::vector<std::string> OperationLog::entries() const {
  std::lock_guard lock(mutex_);
  return entries_;
}
void OperationLog::clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
}

// The window keeps a reference to the log, not a copy, so the log must outlive the window.
FakeWindow::FakeWindow(std::string label, std::string url, OperationLog& log)
    : label_(std::move(label)), log_(log), url_(std::move(url)) {}

std::expected<std::string, Error> FakeWindow::current_url() const {
  std::lock_guard lock(mutex_);
  if (!url_) return std::unexpected(Error{"web view gone"});
  return *url_;
}

// The common path of the window operations. It holds the window's mutex while the log takes its
// own, so the logged order of one window's operations matches the order of its state changes.
std::expected<void, Error> FakeWindow::record(std::string_view operation) {
  std::lock_guard lock(mutex_);
  // The entry is written before the failure is returned, so a failed attempt still shows: a
  // failing show() on "desktop" logs "desktop:show (failed)".
  log_.add(label_ + ":" + std::string(operation) + (fail_ ? " (failed)" : ""));
  if (fail_) return std::unexpected(Error{"window operation failed"});
  // Reached only on success, so a failed show or hide leaves the visibility as it was.
  if (operation == "show") visible_ = true;
  if (operation == "hide") visible_ = false;
  return {};
}

std::expected<void, Error> FakeWindow::show() {
  return record("show");
}
std::expected<void, Error> FakeWindow::hide() {
  return record("hide");
}
std::expected<void, Error> FakeWindow::focus() {
  return record("focus");
}
std::expected<void, Error> FakeWindow::focus_with_token(std::string_view activation_token) {
  return record("focus with " + std::string(activation_token));
}
std::expected<void, Error> FakeWindow::navigate(std::string_view url) {
  auto result = record("navigate " + std::string(url));
  // The page changes only if the operation succeeded. set_url() locks the same non-recursive
  // mutex, so it has to run after record() has returned and released it.
  if (result) set_url(std::string(url));
  return result;
}

void FakeWindow::set_url(std::string url) {
  std::lock_guard lock(mutex_);
  url_ = std::move(url);
}
void FakeWindow::set_url_unavailable() {
  std::lock_guard lock(mutex_);
  url_.reset();
}
// The setting holds for later operations until it is called again with false; it is not used up by
// one failure.
void FakeWindow::fail_operations(bool fail) {
  std::lock_guard lock(mutex_);
  fail_ = fail;
}
bool FakeWindow::visible() const {
  std::lock_guard lock(mutex_);
  return visible_;
}

std::expected<void, Error> FakeLaunchAtStartup::enable() {
  std::lock_guard lock(mutex);
  // Noted before the failure check, so a denied change still appears in the requests while
  // `registered` keeps its old value.
  requests.emplace_back("enable");
  if (fail_changes) return std::unexpected(Error{"registry write denied"});
  registered = true;
  return {};
}
std::expected<void, Error> FakeLaunchAtStartup::disable() {
  std::lock_guard lock(mutex);
  requests.emplace_back("disable");
  if (fail_changes) return std::unexpected(Error{"registry write denied"});
  registered = false;
  return {};
}
std::expected<bool, Error> FakeLaunchAtStartup::is_enabled() {
  std::lock_guard lock(mutex);
  // Checked before fail_query, so the exception wins when both are set. Unwinding releases the
  // lock.
  if (throw_on_query) throw std::runtime_error(*throw_on_query);
  if (fail_query) return std::unexpected(Error{"registry read failed"});
  return registered;
}

std::expected<void, Error> FakeNotifier::show(const platform::Notification& notification) {
  // Runs before the lock is taken, so the hook may lock `mutex` or change `fail`, and that change
  // decides this very call.
  if (while_showing) while_showing();
  std::lock_guard lock(mutex);
  if (fail) return std::unexpected(Error{"notification service down", fail_kind});
  shown.push_back(notification);
  return {};
}

void FakePermissionPrompt::ask(platform::PermissionQuestion question,
                               std::function<void(bool)> answer) {
  // `asked` keeps the full history of questions, while open_ shrinks as they are answered; the two
  // lengths differ once an answer is given.
  asked.push_back(std::move(question));
  open_.push_back(std::move(answer));
}

bool FakePermissionPrompt::answer_next(bool granted) {
  if (open_.empty()) return false;
  // The answer is moved out and removed from the queue before it is called, because it may ask a
  // new question or answer the next one, which changes open_.
  auto answer = std::move(open_.front());
  open_.pop_front();
  answer(granted);
  return true;
}

std::expected<void, Error> FakeShellOpener::open(std::string_view url) {
  std::lock_guard lock(mutex);
  opened.emplace_back(url);
  return {};
}

std::expected<void, Error> FakeUpdater::carry_out(const platform::HttpRequest& request,
                                                  platform::HttpExchange& exchange) {
  // Shares ownership of the script, so the body stays valid after the lock is released even if a
  // hook calls clear() or answer() for the same URL.
  std::shared_ptr<const Answer> scripted;
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    if (const auto found = answers_.find(request.url); found != answers_.end()) {
      scripted = found->second;
    }
  }
  // The script was looked up before this hook, so an answer the hook sets for this URL serves the
  // next request, not this one.
  if (while_requesting) while_requesting(request);
  if (!scripted) return std::unexpected(Error{"connection refused", platform::ErrorKind::kRefused});
  // A scripted error stands for a transfer that failed before any status: neither status nor body
  // reaches the exchange.
  if (!scripted->status) return std::unexpected(scripted->status.error());
  (void)exchange.status(*scripted->status);
  const std::span<const std::uint8_t> body(scripted->body);
  // Every chunk is offered whatever the exchange answers, so that its rules, not this fake, end
  // the transfer; the test's hook only sees the chunks offered while the receiver still takes them.
  bool taking = true;
  // A body of 10000 bytes with chunk 4096 goes out at 0, 4096 and 8192, the last piece being 1808
  // bytes. An empty body gives no piece. The chunk size must not be zero, or `at` would not
  // advance.
  for (std::size_t at = 0; at < body.size(); at += scripted->chunk) {
    if (taking && before_chunk) before_chunk(request, at);
    // The clock moves before the piece is handed over, so a now() read while the exchange handles
    // it already includes the silence. Three pieces with a pause of 50 ms add 150 ms in total.
    clock_ +=
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(scripted->pause).count();
    // The call stands to the left of && so that it is made even after a refusal; once `taking` is
    // false it stays false.
    taking = exchange.body(body.subspan(at, std::min(scripted->chunk, body.size() - at))) && taking;
  }
  return {};
}

std::chrono::steady_clock::time_point FakeUpdater::now() const {
  return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(clock_.load()));
}

void FakeUpdater::answer(std::string url, Answer answer) {
  std::lock_guard lock(mutex_);
  // Replaces an earlier script for the URL. A request already under way keeps the old one through
  // its own shared pointer.
  answers_.insert_or_assign(std::move(url), std::make_shared<const Answer>(std::move(answer)));
}

// The fake's clock is left where it is, so time does not run backwards between two parts of a
// test.
void FakeUpdater::clear() {
  std::lock_guard lock(mutex_);
  answers_.clear();
  requests_.clear();
}

std::vector<platform::HttpRequest> FakeUpdater::requests_made() {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::expected<void, Error> FakeInstallerStarter::start(platform::InstallerKind kind,
                                                       const std::filesystem::path& program,
                                                       std::span<const std::string> args) {
  // Read at the moment of the start, since the program may be deleted or replaced afterwards. A
  // file that cannot be opened gives empty content, not an error.
  std::ifstream in(program, std::ios::binary);
  started.push_back({kind,
                     program,
                     {args.begin(), args.end()},
                     {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()},
                     cleanups != nullptr ? *cleanups : 0});
  // The start is already recorded here, and a set `fail` wins over `real`, so no real installer is
  // run.
  if (fail) return std::unexpected(Error{"the installer could not be started"});
  if (real != nullptr) return real->start(kind, program, args);
  return {};
}

base::GrowingBuffer buffer_of(std::string_view text) {
  base::GrowingBuffer buffer;
  // Running out of memory is thrown, so callers get a plain buffer and need not check a result.
  if (!buffer.append({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()})) {
    throw std::bad_alloc();
  }
  return buffer;
}

std::expected<std::filesystem::path, Error> FakePaths::app_config_dir() {
  if (!dir) return std::unexpected(Error{"no home folder"});
  return *dir;
}

std::expected<void, Error> FakeGlobalShortcut::register_shortcut(std::string_view shortcut) {
  // Recorded before the outcome is known, so `registered` lists attempts, including refused ones.
  registered.emplace_back(shortcut);
  if (fail) return std::unexpected(Error{"key combination already taken"});
  return {};
}

std::expected<void, Error> FakeTray::step(std::string name) {
  steps.push_back(std::move(name));
  // The step is pushed first, so the size is its number counted from 1. With fail_step 3, two
  // items pass and the menu fails; with 0 nothing fails, as the size is at least 1 here. The count
  // runs on over repeated tray set-ups.
  if (static_cast<int>(steps.size()) == fail_step) {
    return std::unexpected(Error{"tray step failed: " + steps.back()});
  }
  return {};
}

std::expected<platform::MenuItem, Error> FakeTray::create_menu_item(
    const platform::MenuItemSpec& spec) {
  if (auto ok = step("item " + spec.id); !ok) return std::unexpected(ok.error());
  return platform::MenuItem{spec};
}

std::expected<platform::Menu, Error> FakeTray::create_menu(std::vector<platform::MenuItem> items) {
  if (auto ok = step("menu"); !ok) return std::unexpected(ok.error());
  return platform::Menu{std::move(items)};
}

std::expected<void, Error> FakeTray::create_icon(std::string_view tip, platform::Menu built,
                                                 platform::MenuHandler on_item) {
  // Returns before the fields are set, so a failed icon leaves tooltip, menu and handler as they
  // were.
  if (auto ok = step("icon"); !ok) return ok;
  tooltip = std::string(tip);
  menu = std::move(built);
  handler = std::move(on_item);
  return {};
}

void FakeExecutor::spawn(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  // After stop() the task is dropped without a word to the caller.
  if (!stopped_) queue_.push_back(std::move(task));
}
void FakeExecutor::spawn_after(std::chrono::milliseconds delay, std::function<void()> task) {
  std::lock_guard lock(mutex_);
  if (!stopped_) timers_.emplace_back(delay, std::move(task));
}
bool FakeExecutor::stop(std::chrono::milliseconds) {
  // The dropped work is swapped into locals declared outside the locked block, so it is destroyed
  // after the mutex is released. Destroying a task can run destructors of what it captured, and
  // those may call back into the executor.
  decltype(queue_) queued;
  decltype(timers_) timers;
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    queued.swap(queue_);
    timers.swap(timers_);
  }
  return finishes_in_time;
}
bool FakeExecutor::stopped() const {
  std::lock_guard lock(mutex_);
  return stopped_;
}
int FakeExecutor::run_all() {
  int ran = 0;
  for (;;) {
    std::function<void()> task;
    {
      // The lock covers taking one task, not running it, so the task may spawn more, which this
      // loop then picks up, or call stop(), which empties the queue and ends the loop.
      std::lock_guard lock(mutex_);
      if (queue_.empty()) return ran;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    task();
    ++ran;
  }
}
int FakeExecutor::fire_timers() {
  decltype(timers_) due;
  {
    std::lock_guard lock(mutex_);
    // Taking the whole list first means a timer set by a callback lands in the fresh timers_ and
    // waits. It also means that a callback calling stop() does not hold back the rest of this
    // batch.
    due.swap(timers_);
  }
  // Timers fire in the order they were set, whatever their delays: one of 500 ms set before one of
  // 100 ms goes first.
  for (auto& timer : due) timer.second();
  run_all();
  return static_cast<int>(due.size());
}
std::vector<std::chrono::milliseconds> FakeExecutor::timers() const {
  std::lock_guard lock(mutex_);
  std::vector<std::chrono::milliseconds> delays;
  for (const auto& timer : timers_) delays.push_back(timer.first);
  return delays;
}
std::size_t FakeExecutor::pending() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

std::chrono::system_clock::time_point ManualClock::now() const {
  std::lock_guard lock(mutex_);
  return now_;
}
void ManualClock::set(std::chrono::system_clock::time_point now) {
  std::lock_guard lock(mutex_);
  now_ = now;
}

int FakeLoop::run() {
  if (on_run) on_run();
  return 0;
}

bool FakeLoop::run_and_wait(const std::function<void()>& work) {
  work();
  return true;
}

// The work has finished when post() returns, so a caller must not hold a non-recursive lock that
// the work takes too.
bool FakeLoop::post(std::function<void()> work) {
  work();
  return true;
}

std::expected<platform::SingleInstance::Role, Error> FakeInstance::claim(
    std::chrono::seconds wait) {
  // Kept so a test can see how long the program was ready to wait; nothing waits here.
  patience = wait;
  return another_runs ? Role::kHandedOver : Role::kPrimary;
}

std::expected<void, Error> FakeInstance::serve(Deliver handed_over) {
  deliver = std::move(handed_over);
  return {};
}

// The base is constructed before the members `loop` and `instance`, so its constructor must not
// use them yet.
FakeApp::FakeApp() : AppBase({}, loop, instance, std::string(kAssetScheme) + "://localhost/") {
  path_service.dir = std::nullopt;
  // `cleanups` is a reference to instance.released, so this points at that counter: a start made
  // after one release records 1.
  starter.cleanups = &cleanups;
  loop.on_run = [this] { start_program(); };
}

// Gives null when there is no such window or when it is not a FakeWindow.
std::shared_ptr<FakeWindow> FakeApp::fake_window(std::string_view label) {
  return std::dynamic_pointer_cast<FakeWindow>(window(label));
}

std::shared_ptr<FakeWindow> FakeApp::add_window(std::string label, std::string url) {
  // Made as the backend makes every window, so that the table holds it and its hooks report, but
  // unrecorded: the test put it there, the program did not ask for it.
  platform::WindowSpec spec;
  spec.label = std::move(label);
  spec.content = {platform::ContentKind::kRemote, std::move(url)};
  // make_window_impl() reads this flag to skip the recording and the scripted failures. It is
  // cleared right after the build, so that windows the program asks for later are recorded again.
  adding_ = true;
  auto made = build_window(spec);
  adding_ = false;
  return made ? std::dynamic_pointer_cast<FakeWindow>(*made) : nullptr;
}

std::expected<void, Error> FakeApp::open_toolkit_impl(const platform::PlatformConfig& built_from) {
  config = built_from;
  if (fail_build) return std::unexpected(Error{*fail_build});
  return {};
}

std::expected<std::shared_ptr<platform::Window>, Error> FakeApp::make_window_impl(
    const platform::WindowSpec& spec, const std::string& url, platform::WindowHooks hooks) {
  // Stored before anything can fail, so hooks remain even for a window whose build fails. The
  // reference stays valid if while_building adds windows under other labels, as std::map does not
  // move its elements.
  auto& reports = window_hooks[spec.label] = std::move(hooks);
  if (adding_) {
    // The page counts as shown here whatever page_outcome says.
    reports.page_ready();
    return std::make_shared<FakeWindow>(spec.label, url, log);
  }
  // Logged before the failure check, so a build that fails still leaves its entry and its spec. A
  // successful one gives "desktop:build" and then "desktop:show".
  log.add(spec.label + ":build");
  built_specs.push_back(spec);
  if (while_building) while_building();
  if (fail_window_build) return std::unexpected(Error{"web view could not be created"});
  auto built = std::make_shared<FakeWindow>(spec.label, url, log);
  (void)built->show();
  // These hooks run before the window is returned to the caller. With kLater neither is called.
  if (page_outcome == PageOutcome::kShown) reports.page_ready();
  if (page_outcome == PageOutcome::kFailed) reports.page_failed(Error{"no web view"});
  return built;
}

bool FakeApp::request_close(std::string_view label) {
  auto target = fake_window(label);
  const auto hooks = window_hooks.find(label);
  // Both are checked because hooks can exist without a window after a failed build. False
  // therefore means either "not vetoed" or "no window to close".
  if (!target || hooks == window_hooks.end()) return false;
  return hooks->second.close_requested(*target);
}

void FakeApp::launch_again(std::vector<std::string> launch_args, std::string cwd,
                           std::string activation_token) {
  // Until serve() has supplied the receiver, a later launch is dropped.
  if (instance.deliver) {
    instance.deliver(std::move(launch_args), std::move(cwd), std::move(activation_token));
  }
}

void FakeApp::press_shortcut(std::string_view keys, platform::ShortcutState state) {
  shortcut_pressed(keys, state);
}

void FakeApp::deliver_message(std::string_view label, std::optional<platform::CommandCall> call,
                              std::function<void(platform::Reply)> respond) {
  const auto hooks = window_hooks.find(label);
  // The responder is called here too, so a test with a wrong label gets an error reply and does
  // not wait for nothing.
  if (hooks == window_hooks.end()) return respond(std::unexpected(std::string("<no window>")));
  hooks->second.message(std::move(call), std::move(respond));
}

platform::Caller FakeApp::caller_in(std::string_view label) {
  platform::Caller caller{std::string(label), std::nullopt, true, true};
  // An unknown label still yields a caller record, just without a document URL.
  if (const auto target = fake_window(label)) {
    if (auto url = target->current_url()) caller.document_url = std::move(*url);
  }
  return caller;
}

platform::Reply FakeApp::call(std::string_view label, std::string name, std::string args_json) {
  return call_as(caller_in(label), std::move(name), std::move(args_json));
}

std::vector<controls::Capability> admit_every_call() {
  std::vector<std::string> everything;
  for (const auto& command : controls::command_table()) {
    everything.push_back(controls::allow_permission(command.name));
  }
  std::vector<controls::Capability> capabilities;
  // One capability names one window, so the same permission list is copied into two of them.
  for (const std::string_view label : {"desktop", "workspace"}) {
    capabilities.push_back(
        {"everything", std::string(label), controls::PageContext::kRemote, "*", everything});
  }
  return capabilities;
}

namespace {

// Hands a call to `handler` and returns its answer, running queued tasks if the command went
// async.
platform::Reply deliver_call(FakeExecutor& tasks,
                             const std::function<void(platform::CommandCall)>& handler,
                             platform::Caller caller, std::string name, std::string args_json) {
  // The slot is shared with the reply callback, which a command may keep beyond this call; a late
  // answer then writes to live memory, not to a dead stack frame.
  auto answer = std::make_shared<std::optional<platform::Reply>>();
  handler({std::move(name), std::move(args_json), std::move(caller),
           [answer](platform::Reply reply) { *answer = std::move(reply); }});
  // Runs everything queued, including tasks from before this call. Timers are not fired, so a
  // command that answers from a timer gives "<no answer>".
  tasks.run_all();
  if (!*answer) return std::unexpected(std::string("<no answer>"));
  return **answer;
}

}  // namespace

platform::Reply FakeApp::call_as(platform::Caller caller, std::string name, std::string args_json) {
  return deliver_call(
      tasks, [this](platform::CommandCall call) { command_handler()(*this, std::move(call)); },
      std::move(caller), std::move(name), std::move(args_json));
}

platform::Reply FakeApp::call_as(platform::Caller caller, std::string name, std::string args_json,
                                 const std::vector<controls::Capability>& capabilities) {
  return deliver_call(
      tasks,
      [this, &capabilities](platform::CommandCall call) {
        // Capturing the list by reference works because deliver_call() invokes this handler before
        // it returns.
        controls::handle_command(*this, capabilities, std::move(call));
      },
      std::move(caller), std::move(name), std::move(args_json));
}

}  // namespace morvane::test_support
