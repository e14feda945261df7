// The settings page's update buttons: check now, install the held update, and quit (which
// installs a held update instead of merely ending).
#pragma once

#include "controls/commands.hpp"

namespace morvane::controls {

// Runs a whole pass before answering; the answer is the pass's failure text, if any.
[[nodiscard]] CommandResult check_updates(platform::App& app, const platform::Caller& caller);
// Starts the held installer and ends the program, so success is never answered.
[[nodiscard]] CommandResult install_update(platform::App& app, const platform::Caller& caller);
[[nodiscard]] CommandResult quit_app(platform::App& app, const platform::Caller& caller);

}  // namespace morvane::controls
