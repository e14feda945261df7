// One running instance per user session. A named mutex says whether an instance runs (Windows
// drops it when its holder ends, however it ends); a message-only window of the running instance
// takes each later launch as a WM_COPYDATA message holding the shared launch message.
#pragma once

#include <windows.h>

#include <atomic>
#include <chrono>
#include <expected>
#include <functional>
#include <string>
#include <thread>

#include "platform/common/launch_message.hpp"
#include "platform/error.hpp"

namespace morvane::backends::win32 {

// This process's own launch. Threads: any.
[[nodiscard]] platform::common::Launch current_launch();

class InstanceGuard {
 public:
  enum class Role {
    kPrimary,     // this process is the one instance
    kHandedOver,  // the running instance has taken this launch; this process should end
  };
  using Deliver = std::function<void(platform::common::Launch)>;

  // Gives the process of this id the right to take the foreground (AllowSetForegroundWindow).
  using AllowForeground = std::function<void(DWORD process_id)>;

  // `identifier` names the mutex and the window, so programs of other identifiers never meet.
  // `allow_foreground` is AllowSetForegroundWindow when empty; a test puts its own in its place.
  explicit InstanceGuard(std::string identifier, AllowForeground allow_foreground = nullptr);
  // Stops serving and gives the instance up. Threads: any but the serving thread.
  ~InstanceGuard();
  InstanceGuard(const InstanceGuard&) = delete;
  InstanceGuard& operator=(const InstanceGuard&) = delete;

  // Becomes the instance, or hands `launch` to the one running and returns once it has taken
  // it. The running instance is given the foreground right first: the user started this launch,
  // so this process may pass the right on, and without it the running instance's window would
  // only flash in the taskbar. One that runs but does not answer yet (it is starting) is asked
  // again until `patience` has passed; then kTimedOut, and this process must not start either.
  // The mutex alone is no proof: when it stands (or something else stands under its name) and no
  // window that takes launches appears for a few seconds, another program holds it, and this
  // process becomes the instance. Threads: any; once.
  [[nodiscard]] std::expected<Role, platform::Error> claim(const platform::common::Launch& launch,
                                                           std::chrono::milliseconds patience);

  // Takes later launches on a thread of its own and passes each to `deliver` there, before
  // telling the launch it was taken. Threads: any; once, after claim() gave kPrimary.
  [[nodiscard]] std::expected<void, platform::Error> serve(Deliver deliver);

  // Gives the instance up ahead of the destructor: a later launch then becomes the instance.
  // Threads: any but the serving thread.
  void release();

 private:
  static LRESULT CALLBACK receive(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  static LRESULT handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  std::string identifier_;
  AllowForeground allow_foreground_;
  HANDLE mutex_ = nullptr;
  // Written by the serving thread, read by whichever thread gives the instance up.
  std::atomic<HWND> window_{nullptr};
  Deliver deliver_;
  std::thread server_;
};

}  // namespace morvane::backends::win32
