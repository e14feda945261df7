// Start-up and the tray-resident lifecycle: closing a window hides it, a second launch brings the
// running instance forward, and only the program's own commands end it.
#pragma once

#include <expected>
#include <functional>
#include <span>
#include <string_view>

#include "platform/app.hpp"

namespace morvane::app {

inline constexpr std::string_view kFatalStartMessage = "Morvane desktop could not start";
inline constexpr std::string_view kStartupArgument = "--startup";

// A task that runs on the worker pool until the process ends. It reaches the shared state only
// through the handle it is given.
using BackgroundTask = std::function<void(platform::App&)>;

// The tasks start-up spawns once the shared state exists.
[[nodiscard]] std::span<const BackgroundTask> background_tasks();

// The setup hook: preferences, shared state, tray, shortcut, then the background tasks.
[[nodiscard]] std::expected<void, platform::Error> setup(platform::App& app,
                                                         std::span<const BackgroundTask> tasks);
// A later launch brings the workspace forward with the leave its desktop gave it.
void on_second_instance(platform::App& app, std::string_view activation_token = {});
void on_window_event(platform::App& app, platform::Window& window, platform::WindowEvent& event);

// The entry point's work: registers the services, handlers and hook in their fixed order, builds
// the application and runs it. Returns the process exit status; a start-up failure prints the
// fatal start message on standard error and gives a non-zero status.
[[nodiscard]] int run_desktop(platform::AppBuilder& builder,
                              std::span<const BackgroundTask> tasks = background_tasks());

}  // namespace morvane::app
