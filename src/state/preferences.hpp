// The user's one persisted preference, as the program holds it in memory.
#pragma once

namespace morvane::state {

struct Preferences {
  bool notifications = false;
  friend bool operator==(const Preferences&, const Preferences&) = default;
};

}  // namespace morvane::state
