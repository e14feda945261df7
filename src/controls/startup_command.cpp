#include "controls/startup_command.hpp"

namespace morvane::controls {

CommandResult set_startup(platform::App& app, const platform::Caller&, SwitchArgument argument) {
  auto& service = app.launch_at_startup();
  // Asked even when already in the requested state: the registration may have been edited
  // outside the program, and rewriting it is how the user repairs it.
  const auto changed = argument.enabled ? service.enable() : service.disable();
  if (!changed) return std::unexpected(std::string(kStartupCouldNotChange));
  return nullptr;
}

}  // namespace morvane::controls
