/*
 * Looks a window up by its label, shows it and then gives it focus; a missing workspace window
 * falls back to the settings window, and if that is missing too, nothing happens.
 */
#include "workspace/show.hpp"

#include "identity/identity.hpp"
#include "platform/app.hpp"

namespace morvane::workspace {
namespace {

void bring_forward(platform::Window& window) {
  (void)window.show();
  (void)window.focus();
}

}  // namespace

void show_workspace(platform::App& app) {
  if (auto workspace = app.window(identity::kWorkspaceLabel)) return bring_forward(*workspace);
  show_desktop(app);
}

void show_desktop(platform::App& app) {
  if (auto desktop = app.window(identity::kDesktopLabel)) bring_forward(*desktop);
}

}  // namespace morvane::workspace
