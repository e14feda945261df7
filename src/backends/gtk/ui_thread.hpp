// The one way onto the event-loop thread, and the guard at every entry from C.
#pragma once

#include <condition_variable>
#include <exception>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <variant>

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

// A task's answer handed from the loop to the worker waiting for it, or word that the task was
// dropped unrun. A mutex and a condition variable, which the thread sanitizer sees, rather than a
// future, whose wake-up inside the standard library it does not.
template <class R>
class Handoff {
 public:
  using Value = std::conditional_t<std::is_void_v<R>, std::monostate, R>;

  void answer(Value value) { settle(std::move(value), nullptr); }
  void fail(std::exception_ptr error) { settle(std::nullopt, std::move(error)); }
  // The task is gone: answered already, or dropped now.
  void drop() { settle(std::nullopt, nullptr); }

  // The answer once it is there: the value, the task's exception rethrown, or nullopt for a task
  // dropped unrun.
  std::optional<Value> wait() {
    std::unique_lock lock(mutex_);
    settled_.wait(lock, [&] { return done_; });
    if (error_) std::rethrow_exception(error_);
    return std::move(value_);
  }

 private:
  void settle(std::optional<Value> value, std::exception_ptr error) {
    std::lock_guard lock(mutex_);
    if (done_) return;
    value_ = std::move(value);
    error_ = std::move(error);
    done_ = true;
    settled_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable settled_;
  bool done_ = false;
  std::optional<Value> value_;
  std::exception_ptr error_;
};

}  // namespace detail

// Runs `task` on the event-loop thread and returns its result: directly when already there,
// otherwise by posting it and waiting, so the loop never waits for itself. Threads: any; from a
// worker it blocks until the loop has run the task, or has dropped it because the loop ended:
// then an error (an exception when the result is no std::expected<T, platform::Error>).
template <class F>
auto run_on_ui(F&& task) -> std::invoke_result_t<F> {
  using R = std::invoke_result_t<F>;
  if (on_ui_thread()) return task();
  auto handoff = std::make_shared<detail::Handoff<R>>();
  // Only the posted task's copies hold `last_copy`, so that the last of them to go, dropped unrun
  // or after running, settles the hand-off.
  post_to_ui([handoff,
              last_copy = std::shared_ptr<void>(nullptr, [handoff](void*) { handoff->drop(); }),
              task = std::forward<F>(task)]() mutable {
    try {
      if constexpr (std::is_void_v<R>) {
        task();
        handoff->answer(std::monostate{});
      } else {
        handoff->answer(task());
      }
    } catch (...) {
      handoff->fail(std::current_exception());
    }
  });
  auto answer = handoff->wait();
  if (!answer) return detail::loop_ended<R>();
  if constexpr (!std::is_void_v<R>) return std::move(*answer);
}

// Every callback that GLib, GTK or WebKit enters from C runs its body through this.
using platform::common::from_c;

}  // namespace morvane::backends::gtk
