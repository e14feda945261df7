// One running instance per user, whether or not a session bus is reachable. A lock file held
// with flock() says whether an instance runs (the kernel drops the lock when its holder dies,
// however it dies); a Unix-domain socket beside it carries each later launch to that instance.
// Both live in a folder only this user may enter. POSIX alone, no GLib: the caller decides how a
// handed-over launch reaches its event loop.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/common/launch_message.hpp"
#include "platform/error.hpp"

namespace morvane::backends::posix {

using platform::common::decode_launch;
using platform::common::encode_launch;
using platform::common::kMaxLaunchBytes;
using platform::common::Launch;

// This process's own launch. Threads: any.
[[nodiscard]] Launch current_launch();

class InstanceGuard {
 public:
  enum class Role {
    kPrimary,     // this process is the one instance and holds the lock
    kHandedOver,  // the running instance has taken this launch; this process should end
  };
  using Deliver = std::function<void(Launch)>;

  InstanceGuard() = default;
  // Stops serving and removes the socket while the lock is still held, so no later instance's
  // socket is ever removed. Threads: any but the serving thread.
  ~InstanceGuard();
  InstanceGuard(const InstanceGuard&) = delete;
  InstanceGuard& operator=(const InstanceGuard&) = delete;

  // Takes the lock in the first usable of `folders` (see private_folder; one whose lock cannot
  // be used even once what stands at its path has been replaced is passed over) and listens, or
  // hands `launch` to the instance that holds it and returns once that instance has taken it. An
  // instance that holds the lock but does not answer yet (it is starting, or going away) is
  // asked again until `patience` has passed; then kTimedOut, and this process must not start
  // either. Threads: any; call once.
  [[nodiscard]] std::expected<Role, platform::Error> claim(
      std::span<const std::filesystem::path> folders, const Launch& launch,
      std::chrono::milliseconds patience);

  // Takes later launches on a thread of its own and passes each to `deliver`, on that thread,
  // before telling the launch it was taken. Launches are read side by side, each given a few
  // seconds to send itself, so a peer that connects and says nothing delays no other. Threads: any;
  // once, after claim() gave kPrimary.
  [[nodiscard]] std::expected<void, platform::Error> serve(Deliver deliver);

  // Gives the instance up ahead of the destructor, as it does: a later launch then becomes the
  // running instance. Threads: any but the serving thread; not at the same time as serve().
  void release();

  // The folder claim() settled on; empty before. Threads: any.
  [[nodiscard]] const std::filesystem::path& folder() const { return folder_; }

 private:
  // Replaces whatever stands at the socket's path with this instance's socket. Threads: the one
  // calling claim(), with the lock held.
  [[nodiscard]] std::expected<void, platform::Error> listen_here();
  // Threads (both): the serving thread only.
  void serve_until_woken(const Deliver& deliver);
  // A launch that has sent all of `received`: delivered, then told it was taken.
  void take_one(int client, const std::string& received, const Deliver& deliver) const;

  std::filesystem::path folder_;
  std::filesystem::path socket_path_;
  int lock_fd_ = -1;
  int listen_fd_ = -1;
  int wake_read_ = -1;
  int wake_write_ = -1;
  std::thread server_;
};

}  // namespace morvane::backends::posix
