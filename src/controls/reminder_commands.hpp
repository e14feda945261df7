// The workspace page pushing its reminder list.
#pragma once

#include <string>
#include <vector>

#include "controls/commands.hpp"
#include "state/reminder_state.hpp"

namespace morvane::controls {

// The argument shape of the push: `identity`, a string, and `rows`, each either an object with
// `id` and `due` (other members ignored) or an [id, due] pair, `due` a JSON integer that fits 64
// unsigned bits. Nothing when any of it does not fit.
struct ReminderPush {
  std::string identity;
  std::vector<state::Reminder> rows;

  [[nodiscard]] static std::optional<ReminderPush> read(const nlohmann::json& args);
};

// Validates the whole list against one moment and stores it. Its caller test (the workspace
// window on the workspace origin) has passed by then.
[[nodiscard]] CommandResult sync_reminders(platform::App& app, const platform::Caller& caller,
                                           ReminderPush push);

}  // namespace morvane::controls
