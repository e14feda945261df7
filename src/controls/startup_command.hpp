// Switching launch at sign-in on and off. The platform's registration is the only record of it.
#pragma once

#include <string_view>

#include "controls/command_args.hpp"
#include "controls/commands.hpp"
#include "controls/messages.hpp"

namespace morvane::controls {

[[nodiscard]] CommandResult set_startup(platform::App& app, const platform::Caller& caller,
                                        SwitchArgument argument);

}  // namespace morvane::controls
