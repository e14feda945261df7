// How long to wait before restarting something that failed, so a failure that repeats at once
// (a page that crashes its renderer as soon as it loads) does not spin.
#pragma once

#include <chrono>

namespace morvane::base {

class RestartBackoff {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kFirst{250};
  static constexpr std::chrono::milliseconds kMax{30'000};
  // A failure this long after the previous one starts over from kFirst.
  static constexpr std::chrono::milliseconds kCalm{60'000};

  // The delay for a failure at `now`: kFirst after a calm spell, then twice the previous delay
  // for each failure that follows closely, up to kMax.
  [[nodiscard]] std::chrono::milliseconds next(Clock::time_point now);

 private:
  std::chrono::milliseconds delay_{0};
  Clock::time_point last_failure_{};
};

}  // namespace morvane::base
