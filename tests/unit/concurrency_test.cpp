// Many threads on the shared state at once. Run under the thread sanitizer build, which reports
// data races and lock-order inversions; here the assertions check nothing was lost.
#include <gtest/gtest.h>

#include <thread>

#include "controls/preferences_file.hpp"
#include "controls/status_commands.hpp"
#include "support/started_app.hpp"

namespace morvane::controls {
namespace {

class SharedState : public test_support::StartedApp {};

TEST_F(SharedState, StatusNotificationsAndUpdateWritersInParallel) {
  constexpr int kRounds = 200;
  std::vector<std::jthread> threads;
  std::atomic<int> failures{0};
  const auto caller = app.caller_in("desktop");
  for (int reader = 0; reader < 3; ++reader) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        const auto record = desktop_status(app, caller);
        if (!record || !(*record)["update_status"].is_string()) ++failures;
      }
    });
  }
  for (int writer = 0; writer < 2; ++writer) {
    threads.emplace_back([&, writer] {
      for (int i = 0; i < kRounds / 4; ++i) {
        if (!set_notifications(app, caller, {(i + writer) % 2 == 0})) ++failures;
      }
    });
  }
  threads.emplace_back([&] {
    for (int i = 0; i < kRounds; ++i) {
      *state->update_status.lock() = "Checking for desktop updates\u2026 " + std::to_string(i);
    }
  });
  threads.emplace_back([&] {
    for (int i = 0; i < kRounds; ++i) {
      // The update check's order: update_checking before pending_update.
      auto checking = state->update_checking.lock();
      *checking = true;
      auto pending = state->pending_update.lock();
      if (i == kRounds - 1) *pending = state::PendingUpdate{{"0.1.2", "u", "s"}, {}};
      *checking = false;
    }
  });
  threads.clear();

  EXPECT_EQ(failures.load(), 0);
  const auto last = desktop_status(app, app.caller_in("desktop"));
  ASSERT_TRUE(last);
  EXPECT_EQ((*last)["update_status"], "Checking for desktop updates\u2026 199");
  EXPECT_EQ((*last)["update_ready"], true);
  // The file always holds what memory holds once the writers are done.
  const bool in_memory = state->preferences.lock()->notifications;
  EXPECT_EQ(parse_preferences(test_support::read_file(*app.path_service.dir / "preferences.json")),
            Preferences{in_memory});
}

}  // namespace
}  // namespace morvane::controls
