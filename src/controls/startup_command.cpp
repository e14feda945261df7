#include "controls/startup_command.hpp"

#include "controls/origin_gate.hpp"

namespace morvane::controls {

CommandResult set_startup(platform::App& app, platform::Window& caller, bool enabled) {
  if (auto allowed = require_local_origin(app, caller); !allowed) {
    return std::unexpected(allowed.error());
  }
  auto& service = app.launch_at_startup();
  // Asked even when already in the requested state: the registration may have been edited
  // outside the program, and rewriting it is how the user repairs it.
  const auto changed = enabled ? service.enable() : service.disable();
  if (!changed) return std::unexpected(std::string(kStartupCouldNotChange));
  return nullptr;
}

}  // namespace morvane::controls
