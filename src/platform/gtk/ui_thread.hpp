// The one way onto the event-loop thread.
#pragma once

#include <functional>
#include <future>
#include <type_traits>

namespace morvane::gtk {

// The thread that calls this first (the entry point's) is the event-loop thread from then on.
void claim_ui_thread();
[[nodiscard]] bool on_ui_thread();
// Queues `task` for the event-loop thread; returns at once. Exceptions never reach GLib.
void post_to_ui(std::function<void()> task);

// Runs `task` on the event-loop thread and returns its result: directly when already there,
// otherwise by posting it and waiting, so the loop never waits for itself.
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

}  // namespace morvane::gtk
