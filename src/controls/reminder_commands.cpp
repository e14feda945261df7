/*
 * Reads the text of a reminder push in one forward pass, then checks the list and stores it. The
 * readers nest, whole object, row list, single row, and all advance the same cursor, so a mismatch
 * at any depth ends the read with nothing. The resulting push is handed by value to the command
 * body, which moves its contents into the shared reminder state once the list is found valid.
 */
#include "controls/reminder_commands.hpp"

#include <unordered_set>

#include "base/json_strict.hpp"
#include "controls/messages.hpp"
#include "reminders/sync.hpp"
#include "state/desktop_state.hpp"

namespace morvane::controls {
namespace {

// Scratch space for the texts read while reading rows, kept across rows.
struct Scratch {
  // Kept apart from `id`: a row's id may still be a view of its buffer while later member names
  // are read.
  std::string name;
  std::string id;
};

// One row, either form, into `id` and `due`; `id` may show `scratch.id`.
bool read_row(base::JsonCursor& json, std::string_view& id, std::uint64_t& due, Scratch& scratch) {
  if (json.take('[')) {
    return json.text(id, scratch.id) && json.take(',') && json.unsigned_integer(due) &&
           json.take(']');
  }
  if (!json.take('{') || json.take('}')) return false;
  bool has_id = false;
  bool has_due = false;
  // Names of the ignored members, kept because a repeat refuses the row:
  // {"id":"a","due":5,"x":1,"x":2} fails at the second x.
  std::unordered_set<std::string> others;
  do {
    std::string_view name;
    if (!json.text(name, scratch.name) || !json.take(':')) return false;
    if (name == "id") {
      if (has_id || !json.text(id, scratch.id)) return false;
      has_id = true;
    } else if (name == "due") {
      if (has_due || !json.unsigned_integer(due)) return false;
      has_due = true;
    } else if (!others.emplace(name).second || !json.skip_value()) {
      return false;
    }
  } while (json.take(','));
  return json.take('}') && has_id && has_due;
}

enum class RowsRead { kMalformed, kWhole, kOverLimit };

// Stops at the first row past the limit: that row alone refuses the list, so nothing after it is
// read and the work of a push stays bounded by the limits, however long the text.
RowsRead read_rows(base::JsonCursor& json, std::vector<state::Reminder>& rows) {
  if (!json.take('[')) return RowsRead::kMalformed;
  if (json.take(']')) return RowsRead::kWhole;
  // One more than the limit, because the row past it is stored before the count is tested.
  rows.reserve(reminders::kMaxRows + 1);
  Scratch scratch;
  do {
    std::string_view id;
    std::uint64_t due = 0;
    if (!read_row(json, id, due, scratch)) return RowsRead::kMalformed;
    // The id is copied here since the next row may overwrite the buffer it shows.
    rows.push_back({std::string(id), due});
    if (rows.size() > reminders::kMaxRows) return RowsRead::kOverLimit;
  } while (json.take(','));
  return json.take(']') ? RowsRead::kWhole : RowsRead::kMalformed;
}

}  // namespace

std::optional<ReminderPush> ReminderPush::read_text(std::string_view text) {
  base::JsonCursor json(text);
  ReminderPush push;
  bool has_identity = false;
  bool has_rows = false;
  std::unordered_set<std::string> others;
  std::string scratch;
  if (!json.take('{')) return std::nullopt;
  if (!json.take('}')) {
    do {
      std::string_view name;
      if (!json.text(name, scratch) || !json.take(':')) return std::nullopt;
      if (name == "identity") {
        if (has_identity || !json.text(push.identity)) return std::nullopt;
        has_identity = true;
      } else if (name == "rows") {
        if (has_rows) return std::nullopt;
        switch (read_rows(json, push.rows)) {
          case RowsRead::kMalformed:
            return std::nullopt;
          case RowsRead::kOverLimit:
            // Leaves without the closing checks, so `identity` is still empty if it follows
            // `rows`; the list must pass valid_list before use.
            return push;
          case RowsRead::kWhole:
            break;
        }
        has_rows = true;
      } else if (!others.emplace(name).second || !json.skip_value()) {
        return std::nullopt;
      }
    } while (json.take(','));
    if (!json.take('}')) return std::nullopt;
  }
  // An empty object gets this far and fails on the flags; text after the closing brace fails
  // at_end.
  if (!json.at_end() || !has_identity || !has_rows) return std::nullopt;
  return push;
}

CommandResult sync_reminders(platform::App& app, const platform::Caller&, ReminderPush push) {
  const auto state = app.state<state::DesktopState>();
  if (!state) return std::unexpected(std::string(kBridgeStateUnavailable));

  // One clock reading serves both the validation and the store.
  const std::uint64_t now = reminders::unix_now(app.clock());
  if (!reminders::valid_list(push.identity, push.rows, now)) {
    return std::unexpected(std::string(kInvalidReminderData));
  }
  // Locked only after validation, so a refused list leaves the stored one untouched.
  auto store = state->reminders.lock();
  reminders::store_list(*store, std::move(push.identity), std::move(push.rows), now);
  return nullptr;
}

}  // namespace morvane::controls
