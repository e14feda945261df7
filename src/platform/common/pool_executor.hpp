// Background work on a small worker pool, with timers (Asio), and the system's clock: the same for
// every backend.
#pragma once

#include <chrono>
#include <cstddef>

#include "platform/services.hpp"

namespace morvane::platform::common {

class PoolExecutor final : public platform::Executor {
 public:
  explicit PoolExecutor(std::size_t workers = 2);
  // Stops as stop() does, giving running tasks kDestructionBound; a task that outlasts it keeps
  // what it runs on, which is then never freed.
  ~PoolExecutor() override;
  PoolExecutor(const PoolExecutor&) = delete;
  PoolExecutor& operator=(const PoolExecutor&) = delete;

  void spawn(std::function<void()> task) override;
  void spawn_after(std::chrono::milliseconds delay, std::function<void()> task) override;
  [[nodiscard]] bool stop(std::chrono::milliseconds bound) override;

  static constexpr std::chrono::seconds kDestructionBound{5};

 private:
  struct Impl;
  Impl* impl_;  // freed only once every worker has been joined
};

class SystemClock final : public platform::Clock {
 public:
  [[nodiscard]] std::chrono::system_clock::time_point now() const override {
    return std::chrono::system_clock::now();
  }
};

}  // namespace morvane::platform::common
