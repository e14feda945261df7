// Taking the reminder list the workspace page pushes: the whole list is checked against one
// moment, then replaces the stored one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/services.hpp"
#include "state/reminder_state.hpp"

namespace morvane::reminders {

inline constexpr std::size_t kMaxRows = 64;
inline constexpr std::size_t kMaxTextBytes = 80;
// A reminder is accepted from this long before `now` ...
inline constexpr std::uint64_t kAcceptedPast = 120;
// ... to this long after it.
inline constexpr std::uint64_t kAcceptedAhead = 86400;

// Whole Unix seconds on `clock`; 0 before 1970.
[[nodiscard]] std::uint64_t unix_now(const platform::Clock& clock);

// "id:due", the key under which an announcement is remembered.
[[nodiscard]] std::string reminder_key(const state::Reminder& reminder);

// Whether `identity` and `rows` may be stored at `now`: every rule holds for the whole list.
[[nodiscard]] bool valid_list(std::string_view identity, const std::vector<state::Reminder>& rows,
                              std::uint64_t now);

// Replaces the stored list. A new identity forgets what was announced; otherwise only the
// announcements of reminders no longer in the list are forgotten. The caller holds the lock.
void store_list(state::ReminderState& store, std::string identity,
                std::vector<state::Reminder> rows, std::uint64_t now);

}  // namespace morvane::reminders
