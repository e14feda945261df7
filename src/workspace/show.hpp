// Bringing a window forward. Callable from any thread; failures are ignored because there is
// nobody to tell: the user asked for a window and gets whatever the desktop allows.
#pragma once

namespace morvane::platform {
class App;
}

namespace morvane::workspace {

// The workspace window, or the settings window while no workspace window exists.
void show_workspace(platform::App& app);
// The settings window, when it exists.
void show_desktop(platform::App& app);

}  // namespace morvane::workspace
