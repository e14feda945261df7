/*
 * Turns the JSON arguments of a reminder push into typed rows, then checks and stores them as one
 * list. Parsing gives up at the first row that does not fit, so the sync step is handed either the
 * whole list or nothing. The stored list is touched only once the check has passed.
 */
#include "controls/reminder_commands.hpp"

#include "controls/messages.hpp"
#include "reminders/sync.hpp"
#include "state/desktop_state.hpp"

namespace morvane::controls {
namespace {

std::optional<state::Reminder> reminder_row(const nlohmann::json& row) {
  // Both accepted shapes end as this pair of pointers into `row`, so one type check serves them
  // and nothing is copied before it passes.
  const nlohmann::json* id = nullptr;
  const nlohmann::json* due = nullptr;
  if (row.is_object()) {
    const auto id_member = row.find("id");
    const auto due_member = row.find("due");
    if (id_member == row.end() || due_member == row.end()) return std::nullopt;
    id = &*id_member;
    due = &*due_member;
  } else if (row.is_array() && row.size() == 2) {
    id = &row[0];
    due = &row[1];
  } else {
    return std::nullopt;
  }
  // Only a plain non-negative integer is a due time: the JSON reader keeps anything written
  // with a sign, a fraction or an exponent, or too large for 64 bits, as another kind of number.
  if (!id->is_string() || !due->is_number_unsigned()) return std::nullopt;
  return state::Reminder{id->get<std::string>(), due->get<std::uint64_t>()};
}

}  // namespace

std::optional<ReminderPush> ReminderPush::read(const nlohmann::json& args) {
  const auto identity = args.find("identity");
  const auto rows = args.find("rows");
  // On arguments that are not an object, find gives end(), so they are refused here without an
  // exception.
  if (identity == args.end() || !identity->is_string() || rows == args.end() || !rows->is_array()) {
    return std::nullopt;
  }
  ReminderPush push{identity->get<std::string>(), {}};
  push.rows.reserve(rows->size());
  for (const auto& row : *rows) {
    auto reminder = reminder_row(row);
    if (!reminder) return std::nullopt;
    push.rows.push_back(std::move(*reminder));
  }
  return push;
}

CommandResult sync_reminders(platform::App& app, const platform::Caller&, ReminderPush push) {
  const auto state = app.state<state::DesktopState>();
  if (!state) return std::unexpected(std::string(kBridgeStateUnavailable));

  const std::uint64_t now = reminders::unix_now(app.clock());
  if (!reminders::valid_list(push.identity, push.rows, now)) {
    return std::unexpected(std::string(kInvalidReminderData));
  }
  // Taken only after the check, so a refused list does not wait for this lock.
  auto store = state->reminders.lock();
  reminders::store_list(*store, std::move(push.identity), std::move(push.rows), now);
  return nullptr;
}

}  // namespace morvane::controls
