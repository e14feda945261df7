// The workspace page pushing its reminder list.
#pragma once

#include <string>
#include <vector>

#include "controls/commands.hpp"
#include "state/reminder_state.hpp"

namespace morvane::controls {

// Reads `rows` as the page may write them: objects with `id` and `due` (other members ignored)
// or [id, due] pairs, `due` a JSON integer that fits 64 unsigned bits. Nothing when any row does
// not fit.
[[nodiscard]] std::optional<std::vector<state::Reminder>> reminder_rows(const nlohmann::json& rows);

// Checks that the caller is the workspace window on the workspace origin, then validates the
// whole list against one moment and stores it.
[[nodiscard]] CommandResult sync_reminders(platform::App& app, platform::Window& caller,
                                           std::string identity, std::vector<state::Reminder> rows);

}  // namespace morvane::controls
