// The worker pool with real threads and timers, and its stop at the end of the program: what runs
// finishes or is abandoned within the bound, and nothing new runs once the stop has begun. Meant
// for the thread sanitizer build as much as for its assertions.
#include "platform/common/pool_executor.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace morvane::platform::common {
namespace {

using namespace std::chrono_literals;

// Long enough never to run out on a loaded machine; only a broken pool waits for it.
constexpr auto kPatience = std::chrono::milliseconds(60s);

// Held shut until opened; a task waiting at it stands for work in flight.
class Gate {
 public:
  void open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    changed_.notify_all();
  }
  void wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return open_; });
  }
  [[nodiscard]] bool wait_for(std::chrono::milliseconds span) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, span, [&] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
};

TEST(PoolExecutor, RunsSpawnedWorkAndTimersOnItsWorkers) {
  PoolExecutor pool;
  Gate spawned;
  Gate timed;
  std::thread::id ran_on;
  pool.spawn([&] {
    ran_on = std::this_thread::get_id();
    spawned.open();
  });
  pool.spawn_after(5ms, [&] { timed.open(); });
  ASSERT_TRUE(spawned.wait_for(kPatience));
  ASSERT_TRUE(timed.wait_for(kPatience));
  EXPECT_NE(ran_on, std::this_thread::get_id());
  EXPECT_TRUE(pool.stop(kPatience));
}

TEST(PoolExecutor, StopLetsRunningWorkFinishAndRunsNothingNew) {
  PoolExecutor pool(2);
  Gate started_a;
  Gate started_b;
  Gate release;
  std::atomic<int> finished{0};
  std::atomic<int> ran_late{0};
  // Both workers busy, so that what comes next waits for a worker when the stop begins.
  pool.spawn([&] {
    started_a.open();
    release.wait();
    ++finished;
  });
  pool.spawn([&] {
    started_b.open();
    release.wait();
    ++finished;
  });
  ASSERT_TRUE(started_a.wait_for(kPatience) && started_b.wait_for(kPatience));
  pool.spawn([&] { ++ran_late; });             // queued behind them
  pool.spawn_after(1ms, [&] { ++ran_late; });  // due while the stop waits

  std::atomic<bool> stopped{false};
  std::thread stopping([&] { stopped = pool.stop(kPatience); });
  // The stop has begun once spawning no longer queues anything; the timer above is long due.
  std::this_thread::sleep_for(50ms);
  pool.spawn([&] { ++ran_late; });
  pool.spawn_after(0ms, [&] { ++ran_late; });
  EXPECT_FALSE(stopped.load()) << "the stop did not wait for the work in flight";
  release.open();
  stopping.join();

  EXPECT_TRUE(stopped.load());
  EXPECT_EQ(finished.load(), 2);
  EXPECT_EQ(ran_late.load(), 0);
  // Stopped for good: the pool's workers are gone, and a later stop says so at once.
  pool.spawn([&] { ++ran_late; });
  EXPECT_TRUE(pool.stop(0ms));
  EXPECT_EQ(ran_late.load(), 0);
}

TEST(PoolExecutor, StopCancelsTimersAndLetsGoOfTheirTasks) {
  std::weak_ptr<int> soon_held;
  std::weak_ptr<int> later_held;
  std::atomic<int> ran{0};
  {
    PoolExecutor pool;
    auto soon = std::make_shared<int>(1);
    auto later = std::make_shared<int>(2);
    soon_held = soon;
    later_held = later;
    pool.spawn_after(200ms, [&ran, soon] { ++ran; });
    // An hour: a stop that waited for its timers would never end this test.
    pool.spawn_after(1h, [&ran, later] { ++ran; });
    soon.reset();
    later.reset();
    EXPECT_TRUE(pool.stop(kPatience));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(ran.load(), 0);
  }
  EXPECT_TRUE(soon_held.expired());
  EXPECT_TRUE(later_held.expired());
}

TEST(PoolExecutor, WorkThatOutlastsTheBoundIsAbandonedAndALaterStopWaitsAgain) {
  PoolExecutor pool;
  Gate started;
  Gate release;
  std::atomic<bool> finished{false};
  std::atomic<int> ran_late{0};
  pool.spawn([&] {
    started.open();
    release.wait();
    finished = true;
  });
  ASSERT_TRUE(started.wait_for(kPatience));
  EXPECT_FALSE(pool.stop(20ms));
  EXPECT_FALSE(finished.load());
  // Abandoned, it still runs; the pool takes nothing new meanwhile.
  pool.spawn([&] { ++ran_late; });
  release.open();
  EXPECT_TRUE(pool.stop(kPatience));
  EXPECT_TRUE(finished.load());
  EXPECT_EQ(ran_late.load(), 0);
}

TEST(PoolExecutor, AStopFromAWorkerNeverWaitsForItself) {
  PoolExecutor pool;
  Gate asked;
  std::atomic<int> answer{-1};
  pool.spawn([&] {
    answer = pool.stop(kPatience) ? 1 : 0;
    asked.open();
  });
  ASSERT_TRUE(asked.wait_for(kPatience)) << "the worker waited for itself";
  EXPECT_EQ(answer.load(), 0);
  EXPECT_TRUE(pool.stop(kPatience));
}

TEST(PoolExecutor, NothingRunsAfterTheStopWhileOthersKeepSpawning) {
  PoolExecutor pool(4);
  std::atomic<int> started{0};
  std::atomic<bool> spawning{true};
  const auto task = [&] { ++started; };
  std::vector<std::thread> spawners;
  for (int i = 0; i < 4; ++i) {
    spawners.emplace_back([&, i] {
      while (spawning) {
        if (i % 2 == 0) {
          pool.spawn(task);
        } else {
          pool.spawn_after(0ms, task);
        }
      }
    });
  }
  while (started.load() < 100) std::this_thread::yield();
  ASSERT_TRUE(pool.stop(kPatience));
  const int at_stop = started.load();
  // The spawners go on meanwhile; none of what they spawn runs.
  std::this_thread::sleep_for(20ms);
  spawning = false;
  for (auto& spawner : spawners) spawner.join();
  EXPECT_EQ(started.load(), at_stop);
}

}  // namespace
}  // namespace morvane::platform::common
