// The automatic update check: a pass at start-up, then one six hours after each pass has ended.
#pragma once

#include <chrono>

#include "platform/app.hpp"

namespace morvane::updates {

inline constexpr std::chrono::seconds kUpdateCheckInterval{21600};

// Runs the first pass now and schedules each next one when the previous has ended; it never
// stops, and a failed pass is only reported through the status text. Threads: worker threads.
void update_task(platform::App& app);

}  // namespace morvane::updates
