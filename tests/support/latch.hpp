// A count-down latch on a mutex and a condition variable, for tests that hand one moment from a
// thread to another. libstdc++ 12's std::latch waits through its emulation of atomic waits where
// the system offers no futex, as on Windows, and there it can miss its wake-up: core_tests hung
// under Wine with no CPU used, waiting in one. This one cannot miss it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace morvane::test_support {

class Latch {
 public:
  explicit Latch(std::ptrdiff_t count) : count_(count) {}

  void count_down() {
    std::lock_guard lock(mutex_);
    if (count_ > 0 && --count_ == 0) reached_.notify_all();
  }

  void wait() {
    std::unique_lock lock(mutex_);
    reached_.wait(lock, [this] { return count_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable reached_;
  std::ptrdiff_t count_;
};

}  // namespace morvane::test_support
