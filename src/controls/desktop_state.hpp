// The one shared state of the program. Each field has its own lock and no lock covers the whole.
//
// Lock order, wherever several are held: preferences, update_status, pending_update; and
// update_checking before pending_update. The reminders lock is never held with another.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "controls/guarded.hpp"
#include "controls/preferences.hpp"
#include "reminders/reminder_state.hpp"
#include "updates/pending_update.hpp"

namespace morvane::controls {

inline constexpr std::string_view kInitialUpdateStatus =
    "Automatic updates enabled for the office pilot channel.";

struct DesktopState {
  explicit DesktopState(Preferences loaded)
      : update_status(std::string(kInitialUpdateStatus)),
        reminders(reminders::ReminderState{}),
        pending_update(std::nullopt),
        preferences(loaded),
        update_checking(false) {}

  Guarded<std::string> update_status;
  Guarded<reminders::ReminderState> reminders;
  Guarded<std::optional<updates::PendingUpdate>> pending_update;
  Guarded<Preferences> preferences;
  Guarded<bool> update_checking;
};

}  // namespace morvane::controls
