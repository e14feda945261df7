// A page's queued calls: read off the delivering thread, served in order, bounded per window.
#include "controls/call_queue.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "app/config.hpp"
#include "controls/commands.hpp"
#include "controls/messages.hpp"
#include "support/started_app.hpp"

namespace morvane::controls {
namespace {

const platform::Reply kBusy = std::unexpected(std::string(kBridgeBusy));

std::string push_of(std::string_view identity) {
  return R"({"identity":")" + std::string(identity) + R"(","rows":[]})";
}

class QueuedCalls : public test_support::StartedApp {
 protected:
  void SetUp() override {
    StartedApp::SetUp();
    open_workspace_window();
  }

  // Delivers a call as the backend does, without running the worker pool; the answer lands in
  // `answers` under `key` whenever it is given.
  void deliver(const platform::Caller& caller, std::string name, std::string args,
               const std::string& key,
               const std::vector<Capability>& capabilities = app::capabilities()) {
    handle_command(app, capabilities,
                   {std::move(name), std::move(args), caller, [this, key](platform::Reply reply) {
                      answered_order.push_back(key);
                      answers[key].push_back(std::move(reply));
                    }});
  }

  std::map<std::string, std::vector<platform::Reply>> answers;
  std::vector<std::string> answered_order;
};

// A flood from one page: the calls beyond the bound are refused at once with the fixed message,
// those taken are answered later, one each, in the order they came, and the last one taken is the
// list that stays.
TEST_F(QueuedCalls, CallsBeyondTheBoundAreRefusedAndTheRestServedInOrder) {
  constexpr std::size_t kFlood = CallQueue::kMaxPerWindow + 5;
  const auto caller = app.caller_in("workspace");
  for (std::size_t i = 0; i < kFlood; ++i) {
    deliver(caller, "sync_reminders", push_of("u-" + std::to_string(i)), std::to_string(i));
  }
  for (std::size_t i = 0; i < kFlood; ++i) {
    const auto& got = answers[std::to_string(i)];
    if (i < CallQueue::kMaxPerWindow) {
      EXPECT_TRUE(got.empty()) << "call " << i << " was answered on the delivering thread";
    } else {
      EXPECT_EQ(got, std::vector{kBusy}) << "call " << i;
    }
  }
  EXPECT_EQ(state->reminders.lock()->identity, "");

  app.tasks.run_all();
  std::vector<std::string> served;
  for (std::size_t i = 0; i < CallQueue::kMaxPerWindow; ++i) {
    EXPECT_EQ(answers[std::to_string(i)], std::vector{platform::Reply("null")}) << "call " << i;
    served.push_back(std::to_string(i));
  }
  const std::vector taken_order(
      answered_order.end() - static_cast<std::ptrdiff_t>(CallQueue::kMaxPerWindow),
      answered_order.end());
  EXPECT_EQ(taken_order, served);
  EXPECT_EQ(state->reminders.lock()->identity, "u-" + std::to_string(CallQueue::kMaxPerWindow - 1));

  // The bound is on calls waiting, not on calls ever made.
  EXPECT_EQ(app.call("workspace", "sync_reminders", push_of("after")), platform::Reply("null"));
  EXPECT_EQ(state->reminders.lock()->identity, "after");
}

// Nothing of a queued call is read on the delivering thread, not even to refuse it.
TEST_F(QueuedCalls, ArgumentsAreReadOnAWorker) {
  deliver(app.caller_in("workspace"), "sync_reminders", "{not json", "bad");
  EXPECT_TRUE(answers["bad"].empty());
  EXPECT_EQ(app.tasks.run_all(), 1);
  EXPECT_EQ(answers["bad"],
            std::vector{platform::Reply(std::unexpected(std::string(kBridgeInvalidArgs)))});
}

// One flooding window takes nothing from another's calls, nor from the commands that run inline.
TEST_F(QueuedCalls, AFullQueueHoldsUpOnlyItsOwnWindow) {
  for (std::size_t i = 0; i < CallQueue::kMaxPerWindow; ++i) {
    deliver(app.caller_in("workspace"), "sync_reminders", push_of("w"), "workspace");
  }
  deliver(app.caller_in("desktop"), "sync_reminders", push_of("d"), "desktop",
          test_support::admit_every_call());
  deliver(app.caller_in("desktop"), "desktop_status", "{}", "status");
  EXPECT_EQ(answers["status"].size(), 1u);
  EXPECT_TRUE(answers["desktop"].empty());
  app.tasks.run_all();
  EXPECT_EQ(answers["desktop"],
            std::vector{platform::Reply(std::unexpected(std::string(kUntrustedReminderSource)))});
  EXPECT_EQ(answers["workspace"].size(), CallQueue::kMaxPerWindow);
}

// Refusals decided before the queue (a frame, admission, size) never take a place in it.
TEST_F(QueuedCalls, RefusedCallsTakeNoPlace) {
  auto frame = app.caller_in("workspace");
  frame.top_level_document = false;
  const std::string huge = push_of("u") + std::string(kMaxArgumentBytes, ' ');
  for (std::size_t i = 0; i < 2 * CallQueue::kMaxPerWindow; ++i) {
    deliver(frame, "sync_reminders", push_of("u"), "frame");
    deliver(app.caller_in("workspace"), "sync_reminders", huge, "huge");
  }
  EXPECT_EQ(answers["frame"].size(), 2 * CallQueue::kMaxPerWindow);
  EXPECT_EQ(answers["huge"].size(), 2 * CallQueue::kMaxPerWindow);
  EXPECT_EQ(app.state<CallQueue>()->pending("workspace"), 0u);
  EXPECT_EQ(app.call("workspace", "sync_reminders", push_of("u")), platform::Reply("null"));
}

// A pool of real threads: jobs of one window never overlap and keep their order, whatever the
// other windows do. Meant for the thread sanitizer build as much as for its assertions.
class ThreadPool final : public platform::Executor {
 public:
  explicit ThreadPool(int threads) {
    for (int i = 0; i < threads; ++i) {
      workers_.emplace_back([this](const std::stop_token& stop) {
        while (true) {
          std::function<void()> task;
          {
            std::unique_lock lock(mutex_);
            if (!ready_.wait(lock, stop, [this] { return !tasks_.empty(); })) return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
          }
          task();
        }
      });
    }
  }
  void spawn(std::function<void()> task) override {
    {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
    }
    ready_.notify_one();
  }
  void spawn_after(std::chrono::milliseconds, std::function<void()> task) override {
    spawn(std::move(task));
  }
  bool stop(std::chrono::milliseconds) override { return false; }  // not used here

 private:
  std::mutex mutex_;
  std::condition_variable_any ready_;
  std::deque<std::function<void()>> tasks_;
  std::vector<std::jthread> workers_;  // last: stopped and joined before the rest goes
};

TEST(CallQueueThreads, OneWindowsJobsRunOneAtATimeInOrder) {
  constexpr std::size_t kWindows = 3;
  constexpr int kJobs = 2000;
  ThreadPool pool(4);
  auto queue = std::make_shared<CallQueue>();
  std::vector<std::vector<int>> ran(kWindows);
  std::vector<std::atomic<int>> running(kWindows);
  std::atomic<int> overlaps{0};
  std::atomic<int> done{0};
  std::vector<std::jthread> callers;
  for (std::size_t w = 0; w < kWindows; ++w) {
    callers.emplace_back([&, w] {
      const std::string window = "window-" + std::to_string(w);
      for (int i = 0; i < kJobs;) {
        const bool taken = queue->submit(pool, window, [&, w, i] {
          if (running[w].fetch_add(1) != 0) ++overlaps;
          ran[w].push_back(i);
          running[w].fetch_sub(1);
          ++done;
        });
        if (taken) {
          ++i;
        } else {
          std::this_thread::yield();
        }
      }
    });
  }
  callers.clear();
  while (done.load() < static_cast<int>(kWindows) * kJobs) std::this_thread::yield();
  EXPECT_EQ(overlaps.load(), 0);
  for (std::size_t w = 0; w < kWindows; ++w) {
    ASSERT_EQ(ran[w].size(), static_cast<std::size_t>(kJobs)) << w;
    EXPECT_TRUE(std::ranges::is_sorted(ran[w])) << w;
    EXPECT_LE(queue->pending("window-" + std::to_string(w)), 1u);
  }
}

}  // namespace
}  // namespace morvane::controls
