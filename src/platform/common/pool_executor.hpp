// Background work on a small worker pool, with timers (Asio), and the system's clock: the same for
// every backend.
#pragma once

#include "platform/services.hpp"

namespace morvane::platform::common {

class PoolExecutor final : public platform::Executor {
 public:
  PoolExecutor();
  ~PoolExecutor() override;
  void spawn(std::function<void()> task) override;
  void spawn_after(std::chrono::milliseconds delay, std::function<void()> task) override;

 private:
  struct Impl;
  Impl* impl_;  // deliberately never destroyed: see the destructor
};

class SystemClock final : public platform::Clock {
 public:
  [[nodiscard]] std::chrono::system_clock::time_point now() const override {
    return std::chrono::system_clock::now();
  }
};

}  // namespace morvane::platform::common
