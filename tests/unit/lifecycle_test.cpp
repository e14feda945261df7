/*
 * Starts the program against a fake platform and checks what it registers, builds, spawns and
 * prints, then drives the ways a user brings a window back or closes it. The Startup and TrayMenu
 * tests make a FakeApp, set any directory or failure on it first and call run_desktop themselves;
 * the Lifecycle tests begin with an app that StartedApp has already started. Window calls from
 * both windows land in one log as "label:operation", so a test clears it just before the act it
 * checks. Spawned tasks wait in a queue until a test runs them.
 */
#include "app/lifecycle.hpp"

#include <gtest/gtest.h>

#include <atomic>

#include "app/config.hpp"
#include "app/tray.hpp"
#include "support/started_app.hpp"

namespace morvane::app {
namespace {

using test_support::FakeApp;
using test_support::StartedApp;
using test_support::TempDir;

// The whole list is compared in order, so a registration added, dropped or moved fails here.
TEST(Startup, RegistersServicesHandlersAndHookInOrder) {
  FakeApp app;
  ASSERT_EQ(run_desktop(app, {}), 0);
  EXPECT_EQ(app.registrations(),
            (std::vector<std::string>{"single-instance", "launch-at-startup", "notifications",
                                      "shell-opener", "updater", "global-shortcut",
                                      "command-handler", "window-event-listener", "setup"}));
  ASSERT_TRUE(app.launch_settings);
  EXPECT_EQ(app.launch_settings->app_name, "Morvane");
  EXPECT_EQ(app.launch_settings->args, std::vector<std::string>{"--startup"});
  ASSERT_TRUE(app.config);
  EXPECT_EQ(app.config->desktop_window.label, "desktop");
  EXPECT_EQ(app.config->content_security_policy, content_security_policy());
  // The configured window is there and shown; the workspace is not.
  ASSERT_NE(app.fake_window("desktop"), nullptr);
  EXPECT_TRUE(app.fake_window("desktop")->visible());
  EXPECT_EQ(app.window("workspace"), nullptr);
}

TEST(Startup, SetupBuildsStateTrayAndShortcutThenSpawnsTasks) {
  TempDir dir;
  FakeApp app;
  // The directory has to be set before run_desktop, since the preferences are read from it during
  // the start.
  app.path_service.dir = dir.path();
  test_support::write_file(dir.path() / "preferences.json", R"({"notifications":true})");
  std::vector<std::string> seen;
  // Looks the state up when the task runs, because there is none yet when the task is made.
  // Notifications stay off when the file cannot be read, so "state ready" also shows that the true
  // in the file was loaded.
  const BackgroundTask record_state = [&seen](platform::App& handle) {
    auto state = handle.state<state::DesktopState>();
    seen.push_back(state && state->preferences.lock()->notifications ? "state ready" : "no state");
  };
  const std::vector<BackgroundTask> tasks{record_state, record_state};
  ASSERT_EQ(run_desktop(app, tasks), 0);

  EXPECT_EQ(app.tray_service.steps,
            (std::vector<std::string>{"item open", "item settings", "menu", "icon"}));
  EXPECT_EQ(app.shortcut.registered, std::vector<std::string>{"Ctrl+Shift+D"});
  // Setup only queues the tasks; run_all runs them and returns how many it ran.
  EXPECT_EQ(app.tasks.pending(), 2u);
  EXPECT_EQ(app.tasks.run_all(), 2);
  EXPECT_EQ(seen, (std::vector<std::string>{"state ready", "state ready"}));

  auto state = app.state<state::DesktopState>();
  EXPECT_EQ(*state->update_status.lock(),
            "Automatic updates enabled for the office pilot channel.");
  // The updater's settings, read once: the key already parsed, the mode as configured.
  const auto updater = app.state<updates::UpdaterSettings>();
  ASSERT_NE(updater, nullptr);
  EXPECT_TRUE(updater->public_key.has_value());
  EXPECT_EQ(updater->install_mode, "passive");
  EXPECT_FALSE(state->pending_update.lock()->has_value());
  EXPECT_FALSE(*state->update_checking.lock());
  // Nothing has synced yet, so the reminders begin with no rows and a time of zero.
  EXPECT_TRUE(state->reminders.lock()->rows.empty());
  EXPECT_EQ(state->reminders.lock()->synced_at, 0u);
}

// The program's own two tasks loop through the worker pool's timers, each pass a step of its
// own, so that stopping the pool at the end of the program stops them at their next step.
TEST(Startup, TheBackgroundTasksStopAtTheirNextStepOnceTheWorkersStop) {
  TempDir dir;
  FakeApp app;
  app.path_service.dir = dir.path();
  test_support::write_file(dir.path() / "preferences.json", R"({"notifications":true})");
  // Makes the fake stop its workers before run_desktop returns, as at the end of the program, so
  // it has to be set beforehand.
  app.ends_with_loop = true;
  ASSERT_EQ(run_desktop(app), 0);
  // The fake's loop ends at once: the tasks setup spawned were dropped with the workers' stop.
  EXPECT_TRUE(app.tasks.stopped());
  EXPECT_EQ(app.tasks.run_all() + app.tasks.fire_timers(), 0);
  EXPECT_TRUE(app.updates.requests_made().empty());
  EXPECT_TRUE(app.notifications.shown.empty());

  // With the workers still going, the same tasks keep scheduling their next steps.
  TempDir other_dir;
  // A separate app and directory, so that nothing from the stopped run enters these counts.
  FakeApp running;
  running.path_service.dir = other_dir.path();
  ASSERT_EQ(run_desktop(running), 0);
  EXPECT_EQ(running.tasks.run_all(), 2);
  // Of the two first steps, one makes a request; both then leave a timer instead of holding a
  // worker.
  EXPECT_EQ(running.updates.requests_made().size(), 1u);
  EXPECT_EQ(running.tasks.timers().size(), 2u) << "each task waits for its next step";
  // Only timers are left by now, so a stop with no time to wait succeeds. The two timers then fire
  // nothing and the request count stays at one.
  EXPECT_TRUE(running.tasks.stop(std::chrono::seconds(0)));
  EXPECT_EQ(running.tasks.fire_timers(), 0);
  EXPECT_EQ(running.updates.requests_made().size(), 1u);
}

// The four steps are the two items, the menu and the icon. A failed step is still recorded and
// none follows it: with fail_step 3, steps holds both items and the menu but no icon. The shortcut
// and the tasks come after the tray, so a failed tray leaves neither behind.
TEST(Startup, TrayFailureAbortsWithTheFatalMessage) {
  for (int step = 1; step <= 4; ++step) {
    SCOPED_TRACE(step);
    FakeApp app;
    app.tray_service.fail_step = step;
    int spawned = 0;
    const std::vector<BackgroundTask> tasks{[&spawned](platform::App&) { ++spawned; }};
    ::testing::internal::CaptureStderr();
    const int status = run_desktop(app, tasks);
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(status, 0);
    EXPECT_TRUE(printed.starts_with("Morvane desktop could not start: ")) << printed;
    EXPECT_EQ(app.tray_service.steps.size(), static_cast<std::size_t>(step));
    EXPECT_TRUE(app.shortcut.registered.empty());
    EXPECT_EQ(app.tasks.pending(), 0u);
  }
}

// The platform's error text follows the same prefix that a tray failure gets, and ends with one
// newline.
TEST(Startup, BuildFailurePrintsTheErrorAndFails) {
  FakeApp app;
  app.fail_build = "no display";
  ::testing::internal::CaptureStderr();
  const int status = run_desktop(app, {});
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Morvane desktop could not start: no display\n");
  EXPECT_NE(status, 0);
}

// Unlike a tray failure, a shortcut that cannot be registered does not end the start: the status
// is zero, nothing is printed, and the tray and the background task are both there.
TEST(Startup, TakenShortcutIsIgnored) {
  FakeApp app;
  app.shortcut.fail = true;
  int spawned = 0;
  const std::vector<BackgroundTask> tasks{[&spawned](platform::App&) { ++spawned; }};
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(run_desktop(app, tasks), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  app.tasks.run_all();
  EXPECT_EQ(spawned, 1);
  ASSERT_TRUE(app.tray_service.menu);
}

TEST(Startup, UnreadablePreferencesStartWithNotificationsOff) {
  TempDir dir;
  FakeApp app;
  app.path_service.dir = dir.path();
  test_support::write_file(dir.path() / "preferences.json", "{not json");
  ASSERT_EQ(run_desktop(app, {}), 0);
  EXPECT_FALSE(app.state<state::DesktopState>()->preferences.lock()->notifications);
  // The start leaves the broken file as it was; writing defaults over it would lose what the user
  // had.
  EXPECT_EQ(test_support::read_file(dir.path() / "preferences.json"), "{not json");
}

// Each item of the menu as built leads where its text says: the first to the workspace, the
// second to the settings page. The texts themselves are read off the real tray end to end.
TEST(TrayMenu, EachItemLeadsToItsWindow) {
  FakeApp app;
  ASSERT_EQ(run_desktop(app, {}), 0);
  EXPECT_EQ(app.tray_service.tooltip, "Morvane");
  ASSERT_TRUE(app.tray_service.menu);
  const auto& items = app.tray_service.menu->items;
  ASSERT_EQ(items.size(), 2u);
  // Without this window the first item would fall back to the desktop window, and the two items
  // could not be told apart.
  app.add_window("workspace", "https://workspace.morvane.test/");
  // Matched to the items by position, so the size check above also keeps the loop inside this
  // array.
  const std::vector<std::string> expected[] = {{"workspace:show", "workspace:focus"},
                                               {"desktop:show", "desktop:focus"}};
  for (std::size_t i = 0; i < items.size(); ++i) {
    EXPECT_TRUE(items[i].spec.enabled);
    EXPECT_FALSE(items[i].spec.accelerator.has_value());
    app.log.clear();
    app.tray_service.handler(items[i].spec.id);
    EXPECT_EQ(app.log.entries(), expected[i]) << items[i].spec.text;
  }
}

class Lifecycle : public StartedApp {};

// With no workspace window yet, the tray, the shortcut and a second launch end at the desktop
// window, and so does a tray id that the menu never built.
TEST_F(Lifecycle, WaysBackBeforeTheWorkspaceExists) {
  // Show and focus must succeed here, since a failing call is logged with "(failed)" after it and
  // would not match.
  desktop->fail_operations(false);
  struct Row {
    const char* name;
    std::function<void()> act;
  };
  const Row rows[] = {
      {"tray open", [&] { app.tray_service.handler("open"); }},
      {"tray settings", [&] { app.tray_service.handler("settings"); }},
      {"tray unknown id", [&] { app.tray_service.handler("Open"); }},
      {"shortcut pressed",
       [&] { app.press_shortcut("Ctrl+Shift+D", platform::ShortcutState::kPressed); }},
      {"second launch",
       [&] {
         // This is the argument that launch at startup passes; a second launch with it still
         // brings the window forward.
         app.launch_again({"morvane-desktop", "--startup"}, "/");
       }},
  };
  for (const auto& row : rows) {
    app.log.clear();
    row.act();
    EXPECT_EQ(app.log.entries(), (std::vector<std::string>{"desktop:show", "desktop:focus"}))
        << row.name;
  }
}

// The released row expects nothing: acting on both halves of a key stroke would bring the window
// forward twice.
TEST_F(Lifecycle, WaysBackOnceTheWorkspaceExists) {
  auto workspace = open_workspace_window();
  struct Row {
    const char* name;
    std::function<void()> act;
    std::vector<std::string> expected;
  };
  const Row rows[] = {
      {"tray open",
       [&] { app.tray_service.handler("open"); },
       {"workspace:show", "workspace:focus"}},
      {"tray settings",
       [&] { app.tray_service.handler("settings"); },
       {"desktop:show", "desktop:focus"}},
      {"shortcut pressed",
       [&] { app.press_shortcut("Ctrl+Shift+D", platform::ShortcutState::kPressed); },
       {"workspace:show", "workspace:focus"}},
      {"shortcut released",
       [&] { app.press_shortcut("Ctrl+Shift+D", platform::ShortcutState::kReleased); },
       {}},
      {"second launch", [&] { app.launch_again({}, ""); }, {"workspace:show", "workspace:focus"}},
  };
  for (const auto& row : rows) {
    app.log.clear();
    row.act();
    EXPECT_EQ(app.log.entries(), row.expected) << row.name;
  }
}

// A failed show does not stop the focus call after it, and neither failure gets out of the
// handler.
TEST_F(Lifecycle, ShowFailuresAreIgnored) {
  desktop->fail_operations(true);
  app.tray_service.handler("settings");
  EXPECT_EQ(app.log.entries(),
            (std::vector<std::string>{"desktop:show (failed)", "desktop:focus (failed)"}));
}

// Closing the workspace hides it first and then brings the desktop window forward in its place.
// Closing the desktop window only hides it; the window goes on existing, so the tray, the shortcut
// or a second launch can show it again.
TEST_F(Lifecycle, ClosingHidesAndNeverEnds) {
  auto workspace = open_workspace_window();
  (void)workspace->show();
  // Drops the entry of the show above, leaving only what the close request does.
  app.log.clear();
  EXPECT_TRUE(app.request_close("workspace"));
  EXPECT_EQ(app.log.entries(),
            (std::vector<std::string>{"workspace:hide", "desktop:show", "desktop:focus"}));
  EXPECT_FALSE(workspace->visible());

  app.log.clear();
  EXPECT_TRUE(app.request_close("desktop"));
  EXPECT_EQ(app.log.entries(), std::vector<std::string>{"desktop:hide"});
  EXPECT_FALSE(app.exit_status.has_value());
  EXPECT_NE(app.window("desktop"), nullptr);
}

// The event goes straight to the handler so that its veto flag can be read afterwards.
TEST_F(Lifecycle, OtherWindowEventsAreLeftAlone) {
  platform::WindowEvent event(platform::WindowEventKind::kOther);
  app::on_window_event(app, *desktop, event);
  EXPECT_FALSE(event.vetoed());
  EXPECT_TRUE(app.log.entries().empty());
}

// The veto must not depend on the hide: a close let through would take away the window that the
// ways back lead to.
TEST_F(Lifecycle, FailedHideStillVetoes) {
  desktop->fail_operations(true);
  EXPECT_TRUE(app.request_close("desktop"));
}

}  // namespace
}  // namespace morvane::app
