// The reminder store: the last list the workspace page pushed, in memory only.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

namespace morvane::state {

struct Reminder {
  std::string id;
  std::uint64_t due = 0;  // Unix seconds
};

struct ReminderState {
  std::string identity;
  std::vector<Reminder> rows;
  std::unordered_set<std::string> notified;  // keys "id:due" already announced
  std::uint64_t synced_at = 0;
};

}  // namespace morvane::state
