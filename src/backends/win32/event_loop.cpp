/*
 * Carries the application's loop and single-instance calls over to UiLoop and InstanceGuard and
 * turns their results into the platform's types. start() comes first: while loop_ is empty, run()
 * returns 1, quit() does nothing, and run_and_wait() and post() return false.
 */
#include "backends/win32/event_loop.hpp"

namespace morvane::backends::win32 {

std::expected<void, platform::Error> UiEventLoop::start() {
  loop_ = std::make_unique<UiLoop>(UiLoop::Home::kCallingThread);
  return loop_->started();
}

int UiEventLoop::run() {
  if (!loop_) return 1;
  const int status = loop_->run_messages();
  // The loop will not turn again: a worker waiting for it is answered now, not never.
  loop_->end();
  return status;
}

void UiEventLoop::quit(int status) {
  if (loop_) (void)loop_->quit(status);
}

bool UiEventLoop::run_and_wait(const std::function<void()>& work) {
  if (!loop_) return false;
  // The lambda handed over always succeeds, so false here means that the loop itself reported an
  // error; its reason is dropped.
  return loop_
      ->run([&]() -> std::expected<void, platform::Error> {
        work();
        return {};
      })
      .has_value();
}

bool UiEventLoop::post(std::function<void()> work) {
  return loop_ && loop_->post(std::move(work));
}

std::expected<platform::SingleInstance::Role, platform::Error> GuardedInstance::claim(
    std::chrono::seconds patience) {
  auto role = guard_.claim(current_launch(), patience);
  if (!role) return std::unexpected(role.error());
  return *role == InstanceGuard::Role::kHandedOver ? Role::kHandedOver : Role::kPrimary;
}

std::expected<void, platform::Error> GuardedInstance::serve(Deliver deliver) {
  return guard_.serve([deliver = std::move(deliver)](platform::common::Launch launch) {
    deliver(std::move(launch.args), std::move(launch.cwd));
  });
}

}  // namespace morvane::backends::win32
