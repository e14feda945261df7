// The marshalling primitives with GLib alone, no display: workers reach the event-loop thread
// only through them. Built in every preset, so the thread sanitizer watches them too.
#include "backends/gtk/ui_thread.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <expected>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

namespace morvane::backends::gtk {
namespace {

// Runs the default main context on this thread until `done` holds.
void spin_until(const std::atomic<bool>& done) {
  while (!done.load()) g_main_context_iteration(nullptr, TRUE);
}

TEST(UiThread, WorkersWaitForTheLoopWhichNeverWaitsForItself) {
  claim_ui_thread();
  ASSERT_TRUE(on_ui_thread());
  // On the loop's own thread the task runs at once, with no loop turn at all.
  EXPECT_EQ(run_on_ui([] { return on_ui_thread() ? 7 : 0; }), 7);

  constexpr int kWorkers = 4;
  constexpr int kCallsEach = 200;
  int counter = 0;  // touched only on the loop thread, so the sanitizer sees no race
  std::atomic<int> finished{0};
  std::atomic<bool> all_done{false};
  std::vector<std::thread> workers;
  std::atomic<int> wrong_thread{0};
  for (int w = 0; w < kWorkers; ++w) {
    workers.emplace_back([&] {
      EXPECT_FALSE(on_ui_thread());
      for (int i = 0; i < kCallsEach; ++i) {
        const int seen = run_on_ui([&] {
          if (!on_ui_thread()) ++wrong_thread;
          return ++counter;
        });
        EXPECT_GE(seen, 1);
      }
      if (++finished == kWorkers) {
        post_to_ui([&] { all_done = true; });
      }
    });
  }
  spin_until(all_done);
  for (auto& worker : workers) worker.join();
  EXPECT_EQ(counter, kWorkers * kCallsEach);
  EXPECT_EQ(wrong_thread.load(), 0);
}

TEST(UiThread, ExceptionsReachTheWaitingWorkerAndNeverTheLoop) {
  claim_ui_thread();
  std::atomic<bool> done{false};
  bool rethrown = false;
  std::thread worker([&] {
    try {
      run_on_ui([]() -> int { throw std::runtime_error("task failed"); });
    } catch (const std::runtime_error&) {
      rethrown = true;
    }
    // A posted task that throws is dropped; the loop goes on to the next one.
    post_to_ui([] { throw std::runtime_error("dropped"); });
    post_to_ui([&] { done = true; });
  });
  spin_until(done);
  worker.join();
  EXPECT_TRUE(rethrown);
}

TEST(UiThread, CallbacksFromCNeverUnwind) {
  EXPECT_EQ(from_c(-1, []() -> int { throw std::logic_error("x"); }), -1);
  EXPECT_EQ(from_c(-1, [] { return 3; }), 3);
  bool ran = false;
  from_c([&] {
    ran = true;
    throw 42;
  });
  EXPECT_TRUE(ran);
}

TEST(UiThreadDeathTest, EventLoopOnlyCallsFromAWorkerEndTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  claim_ui_thread();
  EXPECT_DEATH(
      {
        std::thread worker([] { assert_ui_thread(); });
        worker.join();
      },
      "event-loop-only");
}

// In a child process of its own: the queue is the process's, and an ended one stays ended.
TEST(UiThreadDeathTest, AWorkerWaitingForALoopThatHasEndedGetsAnErrorAndNeverHangs) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto child = [] {
    claim_ui_thread();
    using Answer = std::expected<int, platform::Error>;
    // Queued while the loop still runs, and never run: the loop ends first.
    auto queued =
        std::async(std::launch::async, [] { return run_on_ui([] { return Answer(1); }); });
    while (g_main_context_pending(nullptr) == FALSE) std::this_thread::yield();
    end_ui_queue();
    if (queued.wait_for(std::chrono::seconds(20)) != std::future_status::ready) std::_Exit(2);
    if (queued.get().has_value()) std::_Exit(3);
    // Asked once the loop has ended: an error at once, or an exception where the answer can
    // carry none.
    auto later = std::async(std::launch::async, [] {
      const bool refused = !run_on_ui([] { return Answer(1); }).has_value();
      try {
        (void)run_on_ui([] { return true; });
        return false;
      } catch (const std::runtime_error&) {
        return refused;
      }
    });
    if (later.wait_for(std::chrono::seconds(20)) != std::future_status::ready) std::_Exit(4);
    std::_Exit(later.get() ? 0 : 5);
  };
  EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace morvane::backends::gtk
