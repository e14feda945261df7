/*
 * Doubles the delay for failures in close succession: 250, 500, up to 16000, then 30000 ms.
 */
#include "base/restart_backoff.hpp"

#include <algorithm>

namespace morvane::base {

std::chrono::milliseconds RestartBackoff::next(Clock::time_point now) {
  // A zero delay_ marks the first call, before last_failure_ means anything.
  const bool calm = delay_.count() == 0 || now - last_failure_ >= kCalm;
  delay_ = calm ? kFirst : std::min(delay_ * 2, kMax);
  last_failure_ = now;
  return delay_;
}

}  // namespace morvane::base
