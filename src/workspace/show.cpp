/*
 * Raises the workspace or settings window, looked up by label on each call. A label with no window
 * is passed over, so a call may do nothing.
 */
#include "workspace/show.hpp"

#include "identity/identity.hpp"
#include "platform/app.hpp"

namespace morvane::workspace {
namespace {

// An empty token means the request brought none, and plain focus is asked for.
void bring_forward(platform::Window& window, std::string_view activation_token) {
  (void)window.show();
  (void)(activation_token.empty() ? window.focus() : window.focus_with_token(activation_token));
}

}  // namespace

void show_workspace(platform::App& app, std::string_view activation_token) {
  if (auto workspace = app.window(identity::kWorkspaceLabel)) {
    return bring_forward(*workspace, activation_token);
  }
  if (auto desktop = app.window(identity::kDesktopLabel)) bring_forward(*desktop, activation_token);
}

void show_desktop(platform::App& app) {
  if (auto desktop = app.window(identity::kDesktopLabel)) bring_forward(*desktop, {});
}

}  // namespace morvane::workspace
