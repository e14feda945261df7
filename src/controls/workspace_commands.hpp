// Opening the workspace window and taking it back to the workspace root.
#pragma once

#include "controls/commands.hpp"

namespace morvane::controls {

// Builds the workspace window, or brings the existing one forward without reloading it.
[[nodiscard]] CommandResult open_workspace(platform::App& app, const platform::Caller& caller);
// Sends the existing window back to the workspace root, whatever it shows; builds it when there
// is none.
[[nodiscard]] CommandResult reconnect_workspace(platform::App& app, const platform::Caller& caller);

}  // namespace morvane::controls
