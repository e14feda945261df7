#include "controls/update_commands.hpp"

#include "controls/messages.hpp"
#include "state/desktop_state.hpp"
#include "updates/check.hpp"
#include "updates/install.hpp"

namespace morvane::controls {

CommandResult check_updates(platform::App& app, const platform::Caller&) {
  if (auto checked = updates::run_update_check(app); !checked) {
    return std::unexpected(checked.error());
  }
  return nullptr;
}

CommandResult install_update(platform::App& app, const platform::Caller&) {
  const auto state = app.state<state::DesktopState>();
  if (!state) return std::unexpected(std::string(kBridgeStateUnavailable));
  // Held through the installation: a status read or a check's entry test waits rather than see
  // an update that is on its way out.
  auto pending = state->pending_update.lock();
  if (!pending->has_value()) return std::unexpected(std::string(kNoVerifiedUpdate));
  if (!updates::install(app, **pending)) {
    return std::unexpected(std::string(kUpdateInstallationFailed));
  }
  return nullptr;
}

CommandResult quit_app(platform::App& app, const platform::Caller& caller) {
  const auto state = app.state<state::DesktopState>();
  if (!state) return std::unexpected(std::string(kBridgeStateUnavailable));
  // Nothing empties the slot, so an update found held here is still held when installing. When
  // the installer cannot be started the program quits all the same: the user asked to end it, and
  // the update is fetched again at the next start.
  if (state->pending_update.lock()->has_value()) {
    auto installed = install_update(app, caller);
    if (installed || installed.error() != kUpdateInstallationFailed) return installed;
  }
  app.exit(0);
  return nullptr;
}

}  // namespace morvane::controls
