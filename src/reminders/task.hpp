// The reminder task: every 10 seconds, one check that announces callbacks falling due.
#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

#include "platform/app.hpp"

namespace morvane::reminders {

inline constexpr std::chrono::seconds kCheckPause{10};
// No announcement from a list the page has not pushed again for longer than this.
inline constexpr std::uint64_t kFreshFor = 90;
// A reminder is announced from its due second until this many seconds later.
inline constexpr std::uint64_t kDueWindow = 120;

inline constexpr std::string_view kReminderTitle = "Morvane callback reminder";
inline constexpr std::string_view kReminderBody =
    "A callback is due. Open Morvane to review your work.";
// A click on the notification brings the workspace forward, as the tray's first item does.
inline constexpr std::string_view kReminderOpenLabel = "Show Morvane";

enum class CheckOutcome {
  kSwitchedOff,  // notifications are off
  kStale,        // no fresh list
  kNothingNew,   // nothing due that was not announced already
  kAnnounced,    // one notification shown, or taken by a service too slow to answer; every due
                 // reminder marked
  kNotShown,     // the service refused it or was absent; nothing marked, tried again next check
};

// One check. Threads: a worker; it waits for the notification service with no lock held.
CheckOutcome check_reminders(platform::App& app);

// Starts the task: a check every kCheckPause, the first one a pause after the start, for as long
// as the program runs. Each check is a timer of the executor; no thread sleeps in between.
void start_reminder_task(platform::App& app);

}  // namespace morvane::reminders
