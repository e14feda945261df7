// The Windows backend's event loop, the entry point's Win32 message loop (UiLoop), and its
// single-instance guard, as the application's base takes them.
#pragma once

#include <memory>
#include <string>

#include "backends/win32/single_instance.hpp"
#include "backends/win32/ui_loop.hpp"
#include "platform/event_loop.hpp"

namespace morvane::backends::win32 {

class UiEventLoop final : public platform::EventLoop {
 public:
  // Makes the loop on the calling thread, which then serves it in run(). Threads: the entry
  // point's; once the instance is this process's.
  [[nodiscard]] std::expected<void, platform::Error> start();
  // Null until start(). Threads: any.
  [[nodiscard]] UiLoop* ui() const { return loop_.get(); }

  int run() override;
  void quit(int status) override;
  bool run_and_wait(const std::function<void()>& work) override;
  bool post(std::function<void()> work) override;
  bool on_loop_thread() const override { return loop_ && loop_->on_loop_thread(); }

 private:
  std::unique_ptr<UiLoop> loop_;
};

class GuardedInstance final : public platform::SingleInstance {
 public:
  // `identifier` names the mutex and the window, so programs of other identifiers never meet.
  explicit GuardedInstance(std::string identifier) : guard_(std::move(identifier)) {}

  std::expected<Role, platform::Error> claim(std::chrono::seconds patience) override;
  std::expected<void, platform::Error> serve(Deliver deliver) override;
  void release() override { guard_.release(); }

 private:
  InstanceGuard guard_;
};

}  // namespace morvane::backends::win32
