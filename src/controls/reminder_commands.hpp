// The workspace page pushing its reminder list.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "controls/commands.hpp"
#include "state/reminder_state.hpp"

namespace morvane::controls {

// The argument shape of the push: `identity`, a string, and `rows`, each either an object with
// `id` and `due` (other members ignored) or an [id, due] pair, `due` a JSON integer that fits 64
// unsigned bits. Nothing when any of it does not fit, up to the first row past
// reminders::kMaxRows: reading stops there, as that row is enough for the list to be refused.
struct ReminderPush {
  std::string identity;
  // The rows up to and with the first one past reminders::kMaxRows.
  std::vector<state::Reminder> rows;

  // Read straight from the argument text, by the grammar of base::parse_strict_json: a full list
  // is read in the time the JSON library would take to tokenise it, and a list far over the limit
  // costs no more than one just over it.
  [[nodiscard]] static std::optional<ReminderPush> read_text(std::string_view text);
};

// Validates the whole list against one moment and stores it. Its caller test (the workspace
// window on the workspace origin) has passed by then.
[[nodiscard]] CommandResult sync_reminders(platform::App& app, const platform::Caller& caller,
                                           ReminderPush push);

}  // namespace morvane::controls
