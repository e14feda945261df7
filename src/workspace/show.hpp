// Bringing a window forward. Callable from any thread; failures are ignored because there is
// nobody to tell: the user asked for a window and gets whatever the desktop allows.
#pragma once

#include <string_view>

namespace morvane::platform {
class App;
}

namespace morvane::workspace {

// The workspace window, or the settings window while no workspace window exists.
// `activation_token` is the desktop's leave to raise it, when the request came with one (a later
// launch, a click on a notification; see platform::Window::focus_with_token).
void show_workspace(platform::App& app, std::string_view activation_token = {});
// The settings window, when it exists.
void show_desktop(platform::App& app);

}  // namespace morvane::workspace
