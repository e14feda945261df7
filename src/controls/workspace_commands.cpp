/*
 * Opens the workspace window, or sends an existing one back to its home address. Both commands
 * share one open-or-show path, and the window is looked up by label on each call rather than kept
 * between calls.
 */
#include "controls/workspace_commands.hpp"

#include "controls/messages.hpp"
#include "identity/identity.hpp"
#include "workspace/show.hpp"
#include "workspace/workspace_window.hpp"

namespace morvane::controls {
namespace {

CommandResult open_or_show(platform::App& app) {
  if (!app.window(identity::kWorkspaceLabel) &&
      app.build_window(workspace::workspace_window_spec())) {
    return nullptr;
  }
  // It was there already, or another open built it while this one tried: bring it forward.
  if (app.window(identity::kWorkspaceLabel)) {
    workspace::show_workspace(app);
    return nullptr;
  }
  // Reached only when the build failed and the second lookup still found no window.
  return std::unexpected(std::string(kWorkspaceCouldNotOpen));
}

}  // namespace

CommandResult open_workspace(platform::App& app, const platform::Caller&) {
  return open_or_show(app);
}

CommandResult reconnect_workspace(platform::App& app, const platform::Caller&) {
  const auto window = app.window(identity::kWorkspaceLabel);
  if (!window) return open_or_show(app);
  if (!window->navigate(workspace::workspace_home())) {
    return std::unexpected(std::string(kWorkspaceCouldNotReconnect));
  }
  // Brought forward only after the navigation was accepted.
  workspace::show_workspace(app);
  return nullptr;
}

}  // namespace morvane::controls
