// The one way onto the event-loop thread, and the guard at every entry from C.
#pragma once

#include <functional>
#include <future>
#include <type_traits>

#include "platform/common/c_boundary.hpp"

namespace morvane::backends::gtk {

// The thread that calls this first (the entry point's) is the event-loop thread from then on.
void claim_ui_thread();
[[nodiscard]] bool on_ui_thread();
// Ends the process when called off the event-loop thread: GTK and WebKit are not thread-safe,
// and a call from a worker corrupts them silently long before anything crashes.
void assert_ui_thread();

// Queues `task` for the event-loop thread; returns at once. Threads: any. Exceptions never
// reach GLib.
void post_to_ui(std::function<void()> task);

// Runs `task` on the event-loop thread and returns its result: directly when already there,
// otherwise by posting it and waiting, so the loop never waits for itself. Threads: any; from a
// worker it blocks until the loop has run the task.
template <class F>
auto run_on_ui(F&& task) -> std::invoke_result_t<F> {
  using R = std::invoke_result_t<F>;
  if (on_ui_thread()) return task();
  auto promise = std::make_shared<std::promise<R>>();
  auto result = promise->get_future();
  post_to_ui([promise, task = std::forward<F>(task)]() mutable {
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
  return result.get();
}

// Every callback that GLib, GTK or WebKit enters from C runs its body through this.
using platform::common::from_c;

}  // namespace morvane::backends::gtk
