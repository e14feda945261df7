#include "platform/app_base.hpp"

#include <sodium.h>

#include <cstdlib>
#include <iostream>
#include <utility>

#include "platform/common/c_boundary.hpp"

namespace morvane::platform {

using common::from_c;

AppBase::AppBase(std::vector<std::string> arguments, EventLoop& loop, SingleInstance& instance,
                 std::string local_page_prefix)
    : arguments_(std::move(arguments)),
      loop_(loop),
      instance_(instance),
      local_page_prefix_(std::move(local_page_prefix)) {}

std::shared_ptr<Window> AppBase::window(std::string_view label) {
  std::lock_guard lock(windows_mutex_);
  const auto found = windows_.find(label);
  return found == windows_.end() ? nullptr : found->second;
}

std::expected<std::shared_ptr<Window>, Error> AppBase::build_window(const WindowSpec& spec) {
  std::optional<std::expected<std::shared_ptr<Window>, Error>> built;
  const bool ran = loop_.run_and_wait([&] {
    if (window(spec.label)) {
      built = std::unexpected(Error{"a window with this label exists"});
    } else {
      built = create_window(spec);
    }
  });
  if (!ran || !built) return std::unexpected(Error{"application not running"});
  if (!*built || loop_.on_loop_thread()) return std::move(*built);
  // A worker may wait to learn whether the window got its page: a window without one is no window
  // a page can be shown in, and its caller is told so. The loop cannot wait for itself.
  std::unique_lock lock(windows_mutex_);
  const bool known = pages_changed_.wait_for(lock, kPagePatience, [&] {
    const auto page = pages_.find(spec.label);
    return page == pages_.end() || page->second != Page::kComing;
  });
  const auto page = pages_.find(spec.label);
  if (known && (page == pages_.end() || page->second == Page::kFailed)) {
    return std::unexpected(Error{"the window's page could not be made"});
  }
  return std::move(*built);
}

std::string AppBase::page_url(const WindowContent& content) const {
  if (content.kind == ContentKind::kRemote) return content.location;
  const std::string_view path = content.location;
  return local_page_prefix_ + std::string(path.starts_with('/') ? path.substr(1) : path);
}

std::expected<std::shared_ptr<Window>, Error> AppBase::create_window(const WindowSpec& spec) {
  WindowHooks hooks{[this](Window& closing) { return close_requested(closing); },
                    [this, label = spec.label](std::optional<CommandCall> call,
                                               std::function<void(Reply)> respond) {
                      deliver(label, std::move(call), std::move(respond));
                    },
                    [this, label = spec.label] {
                      // Not from inside the window's own handlers: the table may hold the last
                      // reference.
                      (void)loop_.post([this, label] {
                        std::lock_guard lock(windows_mutex_);
                        windows_.erase(label);
                        pages_.erase(label);
                      });
                    },
                    [this, label = spec.label](const Error& error) { page_failed(label, error); },
                    [this, label = spec.label] { page_ready(label); }};
  {
    std::lock_guard lock(windows_mutex_);
    pages_[spec.label] = Page::kComing;
  }
  auto made = make_window_impl(spec, page_url(spec.content), std::move(hooks));
  std::lock_guard lock(windows_mutex_);
  // A page that failed while the window was made is gone from the table of pages, or failed.
  const auto page = pages_.find(spec.label);
  if (!made || page == pages_.end() || page->second == Page::kFailed) {
    pages_.erase(spec.label);
    pages_changed_.notify_all();
    if (!made) return made;
    return std::unexpected(Error{"the window's page could not be made"});
  }
  windows_[spec.label] = *made;
  return made;
}

bool AppBase::close_requested(Window& closing) {
  WindowEvent event(WindowEventKind::kCloseRequested);
  // A close request that failed to be judged keeps the window: losing it would lose the page.
  const bool judged = from_c(false, [&] {
    if (window_listener_) window_listener_(*this, closing, event);
    return true;
  });
  return !judged || event.vetoed();
}

void AppBase::page_ready(const std::string& label) {
  std::lock_guard lock(windows_mutex_);
  if (const auto page = pages_.find(label); page != pages_.end()) page->second = Page::kShown;
  pages_changed_.notify_all();
}

void AppBase::page_failed(const std::string& label, const Error& error) {
  {
    std::lock_guard lock(windows_mutex_);
    if (const auto page = pages_.find(label); page != pages_.end()) page->second = Page::kFailed;
    pages_changed_.notify_all();
  }
  // The settings page is how the user quits, updates and changes anything: a program without it
  // cannot be used, and ends as a start that failed does.
  if (config_ && label == config_->desktop_window.label) {
    from_c([&] { show_start_failure_impl(error); });
    return fail_start(error);
  }
  // Any other window without a page is let go, so that asking for it again makes it anew. Not from
  // inside the window's own handlers: the table may hold the last reference.
  (void)loop_.post([this, label] {
    std::shared_ptr<Window> going;
    {
      std::lock_guard lock(windows_mutex_);
      if (const auto found = windows_.find(label); found != windows_.end()) {
        going = std::move(found->second);
        windows_.erase(found);
      }
      pages_.erase(label);
    }
  });
}

void AppBase::deliver(const std::string& label, std::optional<CommandCall> call,
                      std::function<void(Reply)> respond) {
  if (!command_handler_) {
    return respond(std::unexpected(config_ ? config_->bridge_unavailable : std::string()));
  }
  // A message that is not a call still goes to the dispatcher, with a caller record that vouches
  // for nothing, so that the core alone decides what the page is told.
  if (!call) call.emplace();
  // The record names the window the message came through, whatever the backend decoded.
  call->caller.window_label = label;
  call->respond = std::move(respond);
  command_handler_(*this, std::move(*call));
}

void AppBase::exit(int status) {
  {
    std::lock_guard lock(status_mutex_);
    exit_status_ = status;
  }
  loop_.quit(status);
}

void AppBase::end_process(int status) {
  std::cout.flush();
  std::cerr.flush();
  std::_Exit(status);
}

void AppBase::register_single_instance(SecondInstanceHandler handler) {
  registrations_.emplace_back("single-instance");
  second_instance_ = std::move(handler);
}
void AppBase::register_launch_at_startup(LaunchAtStartupSettings settings) {
  registrations_.emplace_back("launch-at-startup");
  configure_launch_at_startup_impl(std::move(settings));
}
// Every backend has these services from the start; registering keeps the order the program
// states.
void AppBase::register_notifications() {
  registrations_.emplace_back("notifications");
}
void AppBase::register_shell_opener() {
  registrations_.emplace_back("shell-opener");
}
void AppBase::register_updater() {
  registrations_.emplace_back("updater");
}
void AppBase::register_global_shortcut(ShortcutHandler handler) {
  registrations_.emplace_back("global-shortcut");
  shortcut_handler_ = std::move(handler);
}
void AppBase::register_command_handler(CommandHandler handler) {
  registrations_.emplace_back("command-handler");
  command_handler_ = std::move(handler);
}
void AppBase::register_window_event_listener(WindowEventListener listener) {
  registrations_.emplace_back("window-event-listener");
  window_listener_ = std::move(listener);
}
void AppBase::register_setup(SetupHook hook) {
  registrations_.emplace_back("setup");
  setup_hook_ = std::move(hook);
}

void AppBase::start_program() {
  if (std::exchange(started_, true)) return;
  if (auto made = create_window(config_->desktop_window); !made) return fail_start(made.error());
  if (!setup_hook_) return;
  auto ready = from_c(std::expected<void, Error>(std::unexpected(Error{"setup failed"})),
                      [&] { return setup_hook_(*this); });
  if (!ready) fail_start(ready.error());
}

void AppBase::fail_start(Error error) {
  {
    std::lock_guard lock(status_mutex_);
    if (!start_error_) start_error_ = std::move(error);
  }
  loop_.quit(EXIT_FAILURE);
}

void AppBase::second_launch(std::vector<std::string> args, std::string cwd,
                            std::string activation_token) {
  (void)loop_.post([this, args = std::move(args), cwd = std::move(cwd),
                    activation_token = std::move(activation_token)] {
    if (second_instance_) from_c([&] { second_instance_(*this, args, cwd, activation_token); });
  });
}

void AppBase::shortcut_pressed(std::string_view shortcut, ShortcutState state) {
  if (shortcut_handler_) from_c([&] { shortcut_handler_(*this, shortcut, state); });
}

std::expected<int, Error> AppBase::run(const PlatformConfig& config) {
  config_ = config;
  if (sodium_init() < 0) return std::unexpected(Error{"crypto library unavailable"});
  if (auto opened = open_toolkit_impl(config); !opened) return std::unexpected(opened.error());
  // Before anything is built: a later launch hands itself to the running instance and ends here.
  // When the running instance does not answer in time, this launch fails rather than start a
  // second one.
  auto role = instance_.claim(kHandOverPatience);
  if (!role) return std::unexpected(role.error());
  if (*role == SingleInstance::Role::kHandedOver) return 0;
  if (auto started = start_services_impl(); !started) return std::unexpected(started.error());
  // Later launches arrive on the guard's own thread and are handled on the loop.
  auto serving = instance_.serve(
      [this](std::vector<std::string> args, std::string cwd, std::string activation_token) {
        second_launch(std::move(args), std::move(cwd), std::move(activation_token));
      });
  if (!serving) return std::unexpected(serving.error());
  if (auto pages = start_web_views_impl(); !pages) return std::unexpected(pages.error());
  const int loop_status = loop_.run();
  std::optional<Error> failed;
  int status = loop_status;
  {
    std::lock_guard lock(status_mutex_);
    failed = start_error_;
    status = exit_status_.value_or(loop_status);
  }
  // Whatever is still in flight ends here, while everything it uses still exists.
  end_background_work(failed ? EXIT_FAILURE : status);
  if (failed) return std::unexpected(*failed);
  return status;
}

void AppBase::end_background_work(int status) {
  updater().stop();
  if (!executor().stop(kBackgroundWorkBound)) end_process(status);
}

}  // namespace morvane::platform
