/*
 * Wires the program together and runs it. run_desktop registers services and callbacks on the
 * builder, then gives it control; the setup hook puts the shared objects on the app before it
 * spawns the tasks that may reach for them. After that the program is driven by callbacks, which
 * show or hide windows through the app they are handed.
 */
#include "app/lifecycle.hpp"

#include <iostream>
#include <memory>
#include <string>

#include "app/config.hpp"
#include "app/tray.hpp"
#include "controls/call_queue.hpp"
#include "controls/commands.hpp"
#include "controls/preferences_file.hpp"
#include "identity/identity.hpp"
#include "reminders/task.hpp"
#include "state/desktop_state.hpp"
#include "updates/task.hpp"
#include "workspace/show.hpp"

namespace morvane::app {

using workspace::show_desktop;
using workspace::show_workspace;

std::span<const BackgroundTask> background_tasks() {
  // Static because the returned span only points at these.
  static const BackgroundTask tasks[] = {&updates::update_task, &reminders::start_reminder_task};
  return tasks;
}

std::expected<void, platform::Error> setup(platform::App& app,
                                           std::span<const BackgroundTask> tasks) {
  auto preferences = controls::load_preferences(app);
  app.manage(std::make_shared<state::DesktopState>(preferences));
  app.manage(std::make_shared<updates::UpdaterSettings>(updater_settings()));
  app.manage(std::make_shared<controls::CallQueue>());
  // A reminder's notification leads to the workspace, whichever reminder it announced.
  app.notifier().on_activated(
      [&app](std::string_view activation_token) { show_workspace(app, activation_token); });
  // A tray that cannot be built ends setup with its error, before the shortcut is registered or a
  // task spawned. register_shortcut reports nothing back, so it cannot stop the start.
  if (auto tray = build_tray(app); !tray) return tray;
  register_shortcut(app);
  // Tasks are not awaited and not kept: they run until the process ends.
  for (const auto& task : tasks) {
    // The task is copied into the closure, but the app is held by reference and must outlive it.
    app.executor().spawn([&app, task] { task(app); });
  }
  return {};
}

void on_second_instance(platform::App& app, std::string_view activation_token) {
  show_workspace(app, activation_token);
}

void on_window_event(platform::App& app, platform::Window& window, platform::WindowEvent& event) {
  if (event.kind() != platform::WindowEventKind::kCloseRequested) return;
  // Vetoed whatever hide() then returns, since its result is dropped.
  event.veto();
  (void)window.hide();
  // Closing the workspace brings up the settings window in its place; closing any other window
  // only hides it.
  if (window.label() == identity::kWorkspaceLabel) show_desktop(app);
}

int run_desktop(platform::AppBuilder& builder, std::span<const BackgroundTask> tasks) {
  builder.register_single_instance(
      [](platform::App& app, const std::vector<std::string>&, const std::string&,
         std::string_view activation_token) { on_second_instance(app, activation_token); });
  builder.register_launch_at_startup({std::string(identity::kProductName),
                                      {std::string(kStartupArgument)},
                                      std::string(identity::kIdentifier)});
  builder.register_notifications();
  builder.register_shell_opener();
  builder.register_updater();
  builder.register_global_shortcut(&on_shortcut);
  builder.register_command_handler([](platform::App& app, platform::CommandCall call) {
    controls::handle_command(app, capabilities(), std::move(call));
  });
  builder.register_window_event_listener(&on_window_event);
  // Captures the span, not the tasks, so the caller's storage must last until setup has run.
  builder.register_setup([tasks](platform::App& app) { return setup(app, tasks); });

  auto status = builder.run(platform_config());
  if (!status) {
    std::cerr << kFatalStartMessage << ": " << status.error().message << '\n';
    return 1;
  }
  // The builder's own status passes through, so a non-zero exit can also come without the fatal
  // message.
  return *status;
}

}  // namespace morvane::app
