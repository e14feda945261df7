// The two toolkit parts an application is built around, each a backend's own: the event loop
// every window operation runs on, and the single-instance guard that makes a later launch hand
// itself to the running program.
#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "platform/error.hpp"

namespace morvane::platform {

class EventLoop {
 public:
  virtual ~EventLoop() = default;
  // Serves the loop until quit(); returns the loop's own status. Threads: the entry point's,
  // which is the loop's.
  [[nodiscard]] virtual int run() = 0;
  // Ends run() with `status`. Threads: any; returns at once.
  virtual void quit(int status) = 0;
  // Runs `work` on the loop and waits for it: at once when called there, so the loop never waits
  // for itself. False when the loop cannot run it (not made yet, or ended). Threads: any.
  [[nodiscard]] virtual bool run_and_wait(const std::function<void()>& work) = 0;
  // Queues `work` for the loop; false when the loop is gone. Threads: any.
  [[nodiscard]] virtual bool post(std::function<void()> work) = 0;
  // Whether the calling thread is the loop's. Threads: any.
  [[nodiscard]] virtual bool on_loop_thread() const = 0;
};

class SingleInstance {
 public:
  enum class Role {
    kPrimary,     // this process is the one instance
    kHandedOver,  // the running instance has taken this launch; this process should end
  };
  // A later launch: its arguments (without the program's own name), working folder and the leave
  // to raise a window its desktop gave it (empty for none; see Window::focus_with_token).
  using Deliver = std::function<void(std::vector<std::string> args, std::string cwd,
                                     std::string activation_token)>;

  virtual ~SingleInstance() = default;
  // Becomes the instance, or hands this process's launch to the one running and returns once it
  // has taken it, waiting at most `patience` for an instance that does not answer yet; then
  // kTimedOut, and this process must not start either. Threads: any; once.
  [[nodiscard]] virtual std::expected<Role, Error> claim(std::chrono::seconds patience) = 0;
  // Takes later launches from now on, passing each to `deliver` on a thread of the guard's own.
  // Threads: any; once, after claim() gave kPrimary.
  [[nodiscard]] virtual std::expected<void, Error> serve(Deliver deliver) = 0;
  // Gives the instance up, so that a program started next becomes the running one. Threads: any.
  virtual void release() = 0;
};

}  // namespace morvane::platform
