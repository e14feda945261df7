// What the settings page shows, and the notifications switch.
#pragma once

#include <string_view>

#include "controls/commands.hpp"
#include "controls/messages.hpp"

namespace morvane::controls {

[[nodiscard]] CommandResult desktop_status(platform::App& app, platform::Window& caller);
[[nodiscard]] CommandResult set_notifications(platform::App& app, platform::Window& caller,
                                              bool enabled);

}  // namespace morvane::controls
