#include "backends/gtk/event_loop.hpp"

#include "backends/gtk/ui_thread.hpp"
#include "backends/gtk/xdg_paths.hpp"

namespace morvane::backends::gtk {

int GtkEventLoop::run() {
  assert_ui_thread();
  if (application_ == nullptr) return 1;
  // The program reads no command line of its own, so none is handed to GApplication either.
  const int status = g_application_run(application_, 0, nullptr);
  // The loop will not turn again: a worker waiting for it is answered now, not never.
  end_ui_queue();
  return status;
}

void GtkEventLoop::quit(int) {
  post_to_ui([this] {
    if (application_ != nullptr) g_application_quit(application_);
  });
}

bool GtkEventLoop::run_and_wait(const std::function<void()>& work) {
  // False once the loop has ended and dropped the work unrun.
  return run_on_ui([&]() -> std::expected<void, platform::Error> {
           work();
           return {};
         })
      .has_value();
}

bool GtkEventLoop::on_loop_thread() const {
  return on_ui_thread();
}

bool GtkEventLoop::post(std::function<void()> work) {
  post_to_ui(std::move(work));
  return true;
}

std::expected<platform::SingleInstance::Role, platform::Error> GuardedInstance::claim(
    std::chrono::seconds patience) {
  auto role = guard_.claim(private_folder_candidates(identifier_), own_launch_, patience);
  if (!role) return std::unexpected(role.error());
  return *role == posix::InstanceGuard::Role::kHandedOver ? Role::kHandedOver : Role::kPrimary;
}

std::expected<void, platform::Error> GuardedInstance::serve(Deliver deliver) {
  return guard_.serve([deliver = std::move(deliver)](posix::Launch launch) {
    deliver(std::move(launch.args), std::move(launch.cwd), std::move(launch.activation_token));
  });
}

}  // namespace morvane::backends::gtk
