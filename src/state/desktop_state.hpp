// The one shared state of the program: a leaf that every feature may include, so the updater
// and the reminder task reach it without going through the command layer. Each field has its own
// lock and no lock covers the whole.
//
// Lock order, wherever several are held: preferences, update_status, pending_update; and
// update_checking before pending_update. The reminders lock is never held with another.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "state/guarded.hpp"
#include "state/pending_update.hpp"
#include "state/preferences.hpp"
#include "state/reminder_state.hpp"

namespace morvane::state {

inline constexpr std::string_view kInitialUpdateStatus =
    "Automatic updates enabled for the office pilot channel.";

struct DesktopState {
  explicit DesktopState(Preferences loaded)
      : update_status(std::string(kInitialUpdateStatus)),
        reminders(ReminderState{}),
        pending_update(std::nullopt),
        preferences(loaded),
        update_checking(false) {}

  Guarded<std::string> update_status;
  Guarded<ReminderState> reminders;
  Guarded<std::optional<PendingUpdate>> pending_update;
  Guarded<Preferences> preferences;
  Guarded<bool> update_checking;
};

}  // namespace morvane::state
