// The GTK backend's event loop, GApplication's main loop, and its single-instance guard.
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "backends/posix/single_instance.hpp"
#include "platform/event_loop.hpp"

namespace morvane::backends::gtk {

class GtkEventLoop final : public platform::EventLoop {
 public:
  // The application whose main loop run() serves; set before run(). Threads: the loop's.
  void serve_application(GApplication* application) { application_ = application; }

  int run() override;
  void quit(int status) override;
  bool run_and_wait(const std::function<void()>& work) override;
  bool post(std::function<void()> work) override;
  bool on_loop_thread() const override;

 private:
  GApplication* application_ = nullptr;  // the loop's thread only
};

// The POSIX guard in the user's private folders (XDG runtime folder first). It needs no session
// bus, so a session without one still gets exactly one instance.
class GuardedInstance final : public platform::SingleInstance {
 public:
  // The program's identifier, which names its private folders; set before claim().
  void set_identifier(std::string identifier) { identifier_ = std::move(identifier); }

  std::expected<Role, platform::Error> claim(std::chrono::seconds patience) override;
  std::expected<void, platform::Error> serve(Deliver deliver) override;
  void release() override { guard_.release(); }

 private:
  std::string identifier_;
  // This launch, taken when the program starts: before GTK opens the display, which takes the
  // launch's startup id out of the environment.
  const posix::Launch own_launch_ = posix::current_launch();
  posix::InstanceGuard guard_;
};

}  // namespace morvane::backends::gtk
