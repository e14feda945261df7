// The one way onto the event-loop thread, and the guard at every entry from C.
#pragma once

#include <expected>
#include <functional>
#include <future>
#include <stdexcept>
#include <type_traits>

#include "platform/common/c_boundary.hpp"
#include "platform/error.hpp"

namespace morvane::backends::gtk {

// The thread that calls this first (the entry point's) is the event-loop thread from then on.
void claim_ui_thread();
[[nodiscard]] bool on_ui_thread();
// Ends the process when called off the event-loop thread: GTK and WebKit are not thread-safe,
// and a call from a worker corrupts them silently long before anything crashes.
void assert_ui_thread();

// Queues `task` for the event-loop thread; returns at once. Threads: any. Exceptions never
// reach GLib. Once the queue has ended, the task is dropped unrun.
void post_to_ui(std::function<void()> task);

// Ends the queue for good once the event loop has returned: what is still queued is dropped
// unrun, and so is whatever is posted later, so that no worker waits for a loop that will never
// turn again. Threads: the event-loop thread, after its loop.
void end_ui_queue();

namespace detail {

template <class R>
struct ExpectedWithError : std::false_type {};
template <class T>
struct ExpectedWithError<std::expected<T, platform::Error>> : std::true_type {};

// What run_on_ui answers for a task the loop dropped unrun.
template <class R>
R loop_ended() {
  if constexpr (ExpectedWithError<R>::value) {
    return std::unexpected(platform::Error{"the event loop has ended"});
  } else {
    throw std::runtime_error("the event loop has ended");
  }
}

}  // namespace detail

// Runs `task` on the event-loop thread and returns its result: directly when already there,
// otherwise by posting it and waiting, so the loop never waits for itself. Threads: any; from a
// worker it blocks until the loop has run the task, or has dropped it because the loop ended:
// then an error (an exception when the result is no std::expected<T, platform::Error>).
template <class F>
auto run_on_ui(F&& task) -> std::invoke_result_t<F> {
  using R = std::invoke_result_t<F>;
  if (on_ui_thread()) return task();
  auto promise = std::make_shared<std::promise<R>>();
  auto result = promise->get_future();
  // Only the posted task holds the promise, so that dropping the task breaks it.
  post_to_ui([promise = std::move(promise), task = std::forward<F>(task)]() mutable {
    try {
      if constexpr (std::is_void_v<R>) {
        task();
        promise->set_value();
      } else {
        promise->set_value(task());
      }
    } catch (...) {
      promise->set_exception(std::current_exception());
    }
  });
  try {
    return result.get();
  } catch (const std::future_error& error) {
    // The task was dropped unrun, and its promise with it.
    if (error.code() != std::future_errc::broken_promise) throw;
    return detail::loop_ended<R>();
  }
}

// Every callback that GLib, GTK or WebKit enters from C runs its body through this.
using platform::common::from_c;

}  // namespace morvane::backends::gtk
