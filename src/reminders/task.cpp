#include "reminders/task.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "reminders/sync.hpp"
#include "state/desktop_state.hpp"

namespace morvane::reminders {
namespace {

// A due reminder's key, and what tells a row with the same key without building that row's key:
// marking compares the list against the due reminders after the notification, and building every
// key again was most of a check's time.
struct DueKey {
  std::uint64_t due;
  std::size_t id_bytes;
  std::string key;  // "id:due"; moved into the announced set once marked
  bool marked = false;

  [[nodiscard]] bool is(const state::Reminder& row) const {
    return !marked && row.due == due && row.id.size() == id_bytes &&
           std::string_view(key).starts_with(row.id);
  }
};

}  // namespace

CheckOutcome check_reminders(platform::App& app) {
  const auto state = app.state<state::DesktopState>();
  if (!state) return CheckOutcome::kSwitchedOff;
  if (!state->preferences.lock()->notifications) return CheckOutcome::kSwitchedOff;
  const std::uint64_t now = unix_now(app.clock());

  std::vector<DueKey> due;
  std::string identity;
  {
    auto store = state->reminders.lock();
    // A clock set back before the last push counts the list as fresh.
    const std::uint64_t age = now > store->synced_at ? now - store->synced_at : 0;
    if (age > kFreshFor) return CheckOutcome::kStale;
    due.reserve(store->rows.size());
    bool anything_new = false;
    for (const auto& row : store->rows) {
      if (row.due > now || now - row.due >= kDueWindow) continue;
      due.push_back({row.due, row.id.size(), reminder_key(row)});
      anything_new = anything_new || !store->notified.contains(due.back().key);
    }
    if (!anything_new) return CheckOutcome::kNothingNew;
    identity = store->identity;
  }

  // The service is asked with no lock held: it may wait for the event loop, and the event loop
  // itself takes the reminder lock when the page pushes a list.
  const auto shown = app.notifier().show(
      {std::string(kReminderTitle), std::string(kReminderBody), std::string(kReminderOpenLabel)});
  // A service that took the request but did not answer in time has it, and will most likely show
  // it: asking again would show the same reminder once more at every check. Only a refusal or an
  // absent service leaves the reminder to the next check.
  if (!shown && shown.error().kind != platform::ErrorKind::kTimedOut) {
    return CheckOutcome::kNotShown;
  }
  auto store = state->reminders.lock();
  // A push in between may have replaced the list: only what is still stored for the same user is
  // marked, so the announced set never names a reminder the list does not hold.
  if (store->identity == identity) {
    for (const auto& row : store->rows) {
      const auto found =
          std::ranges::find_if(due, [&](const DueKey& entry) { return entry.is(row); });
      if (found != due.end()) {
        store->notified.insert(std::move(found->key));
        found->marked = true;
      }
    }
  }
  return CheckOutcome::kAnnounced;
}

namespace {

void schedule_check(platform::App& app) {
  app.executor().spawn_after(kCheckPause, [&app] {
    // The next check is scheduled whatever this one does: the task never ends on its own.
    try {
      (void)check_reminders(app);
    } catch (...) {
    }
    schedule_check(app);
  });
}

}  // namespace

void start_reminder_task(platform::App& app) {
  schedule_check(app);
}

}  // namespace morvane::reminders
