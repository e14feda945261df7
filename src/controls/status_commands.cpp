#include "controls/status_commands.hpp"

#include "controls/preferences_file.hpp"
#include "identity/version.hpp"
#include "state/desktop_state.hpp"

namespace morvane::controls {

CommandResult desktop_status(platform::App& app, const platform::Caller&) {
  const auto state = app.state<state::DesktopState>();
  if (!state) return std::unexpected(std::string(kBridgeStateUnavailable));
  const auto startup = app.launch_at_startup().is_enabled();
  if (!startup) return std::unexpected(std::string(kStartupStatusUnavailable));

  // The three are read under one nesting, in the program-wide lock order, so the record is one
  // consistent moment.
  bool notifications = false;
  std::string update_status;
  bool update_ready = false;
  {
    auto preferences = state->preferences.lock();
    auto status = state->update_status.lock();
    auto pending = state->pending_update.lock();
    notifications = preferences->notifications;
    update_status = *status;
    update_ready = pending->has_value();
  }

  nlohmann::ordered_json record;
  record["version"] = identity::kVersion;
  record["startup"] = *startup;
  record["notifications"] = notifications;
  record["update_status"] = std::move(update_status);
  record["update_ready"] = update_ready;
  return record;
}

CommandResult set_notifications(platform::App& app, const platform::Caller&,
                                SwitchArgument argument) {
  const auto state = app.state<state::DesktopState>();
  if (!state) return std::unexpected(std::string(kBridgeStateUnavailable));
  // The lock is held across the save so that no reader sees a value that is not on disk, and
  // two saves end with the file holding the value of the later one.
  auto preferences = state->preferences.lock();
  const bool previous = preferences->notifications;
  preferences->notifications = argument.enabled;
  if (auto saved = save_preferences(app, argument.enabled); !saved) {
    preferences->notifications = previous;
    return std::unexpected(saved.error());
  }
  return nullptr;
}

}  // namespace morvane::controls
