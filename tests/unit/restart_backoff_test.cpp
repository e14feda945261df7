/*
 * Drives the restart delays with a clock moved by hand, so the spacing of failures is exact and
 * nothing sleeps.
 */
#include "base/restart_backoff.hpp"

#include <gtest/gtest.h>

namespace morvane::base {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

TEST(RestartBackoff, DoublesWhileFailuresFollowCloselyAndStartsOverAfterCalm) {
  RestartBackoff backoff;
  auto now = RestartBackoff::Clock::time_point{} + seconds(1000);
  std::vector<long> delays;
  for (int i = 0; i < 10; ++i) {
    const auto delay = backoff.next(now);
    delays.push_back(static_cast<long>(delay.count()));
    now += delay + milliseconds(100);  // crashes again soon after each restart
  }
  EXPECT_EQ(delays,
            (std::vector<long>{250, 500, 1000, 2000, 4000, 8000, 16000, 30000, 30000, 30000}));
  // The last 30 s delay and its 100 ms have been added already, so the quiet gap is longer than
  // kCalm.
  now += RestartBackoff::kCalm;
  EXPECT_EQ(backoff.next(now), RestartBackoff::kFirst);
}

}  // namespace
}  // namespace morvane::base
