// What the settings page shows, and the notifications switch.
#pragma once

#include <string_view>

#include "controls/command_args.hpp"
#include "controls/commands.hpp"
#include "controls/messages.hpp"

namespace morvane::controls {

[[nodiscard]] CommandResult desktop_status(platform::App& app, const platform::Caller& caller);
[[nodiscard]] CommandResult set_notifications(platform::App& app, const platform::Caller& caller,
                                              SwitchArgument argument);

}  // namespace morvane::controls
