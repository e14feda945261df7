// The half of an application every backend shares, through the fake, which is built on it as
// the backends are.
#include "platform/app_base.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "app/lifecycle.hpp"
#include "controls/messages.hpp"
#include "support/fake_platform.hpp"
#include "support/latch.hpp"

namespace morvane::platform {
namespace {

using test_support::FakeApp;

PlatformConfig config_with_desktop() {
  PlatformConfig config;
  config.desktop_window.label = "desktop";
  config.bridge_unavailable = std::string(controls::kBridgeUnavailable);
  return config;
}

// Whatever the message, the core decides the answer; with no handler the page is told the
// bridge is unavailable.
TEST(AppBase, EveryMessageReachesTheHandlerWithTheWindowsLabel) {
  FakeApp app;
  ASSERT_EQ(app.run(config_with_desktop()), 0);
  std::optional<Reply> answer;
  app.deliver_message("desktop", std::nullopt, [&](Reply reply) { answer = std::move(reply); });
  EXPECT_EQ(answer, Reply(std::unexpected(std::string(controls::kBridgeUnavailable))));

  std::vector<Caller> seen;
  app.register_command_handler([&](App&, CommandCall call) {
    seen.push_back(call.caller);
    call.respond("null");
  });
  CommandCall claimed;
  claimed.name = "desktop_status";
  claimed.caller = {"workspace", "morvane://localhost/index.html", true, true};
  answer.reset();
  app.deliver_message("desktop", claimed, [&](Reply reply) { answer = std::move(reply); });
  app.deliver_message("desktop", std::nullopt, [](Reply) {});
  ASSERT_EQ(seen.size(), 2u);
  // The window the message came through, whatever the backend decoded.
  EXPECT_EQ(seen[0].window_label, "desktop");
  EXPECT_EQ(seen[0].document_url, "morvane://localhost/index.html");
  EXPECT_EQ(answer, Reply("null"));
  // A message that is not a call vouches for nothing.
  EXPECT_EQ(seen[1].window_label, "desktop");
  EXPECT_FALSE(seen[1].document_url);
  EXPECT_FALSE(seen[1].top_level_document);
  EXPECT_FALSE(seen[1].current_document);
}

TEST(AppBase, ALaunchThatHandsItselfOverBuildsNothing) {
  FakeApp app;
  app.instance.another_runs = true;
  bool set_up = false;
  app.register_setup([&](App&) -> std::expected<void, Error> {
    set_up = true;
    return {};
  });
  EXPECT_EQ(app.run(config_with_desktop()), 0);
  EXPECT_FALSE(set_up);
  EXPECT_TRUE(app.built_specs.empty());
  EXPECT_EQ(app.window("desktop"), nullptr);
}

TEST(AppBase, AFailedStartEndsTheLoopWithItsError) {
  struct Row {
    const char* name;
    std::function<void(FakeApp&)> arrange;
    std::string error;
  };
  const Row rows[] = {
      {"the toolkit", [](FakeApp& app) { app.fail_build = "cannot open display"; },
       "cannot open display"},
      {"the desktop window", [](FakeApp& app) { app.fail_window_build = true; },
       "web view could not be created"},
      {"the setup hook",
       [](FakeApp& app) {
         app.register_setup(
             [](App&) -> std::expected<void, Error> { return std::unexpected(Error{"no tray"}); });
       },
       "no tray"},
      {"a setup hook that throws",
       [](FakeApp& app) {
         app.register_setup([](App&) -> std::expected<void, Error> { throw std::bad_alloc(); });
       },
       "setup failed"},
  };
  for (const auto& row : rows) {
    FakeApp app;
    row.arrange(app);
    const auto status = app.run(config_with_desktop());
    ASSERT_FALSE(status) << row.name;
    EXPECT_EQ(status.error().message, row.error) << row.name;
  }
}

TEST(AppBase, OneWindowPerLabelUntilItIsGone) {
  FakeApp app;
  ASSERT_EQ(app.run(config_with_desktop()), 0);
  WindowSpec spec;
  spec.label = "workspace";
  spec.content = {ContentKind::kRemote, "https://workspace.morvane.test/"};
  ASSERT_TRUE(app.build_window(spec));
  const auto again = app.build_window(spec);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message, "a window with this label exists");
  // The packaged page is served where the backend serves it.
  EXPECT_EQ(app.fake_window("desktop")->current_url(), "morvane://localhost/");

  app.window_hooks.at("workspace").gone();
  EXPECT_EQ(app.window("workspace"), nullptr);
  EXPECT_TRUE(app.build_window(spec));
}

// The settings page is how the user quits: without one the program cannot be used, and ends as a
// start that failed does, once the user has been told. Another window without a page stays.
TEST(AppBase, ADesktopWindowWithoutAPageEndsTheStart) {
  FakeApp app;
  app.register_setup([&](App& self) -> std::expected<void, Error> {
    WindowSpec spec;
    spec.label = "workspace";
    if (!self.build_window(spec)) return std::unexpected(Error{"no workspace"});
    app.window_hooks.at("workspace").page_failed(Error{"no web view for the workspace"});
    EXPECT_TRUE(app.start_failures_shown.empty());
    app.window_hooks.at("desktop").page_failed(Error{"no web view for the settings"});
    return {};
  });
  const auto status = app.run(config_with_desktop());
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message, "no web view for the settings");
  EXPECT_EQ(app.start_failures_shown, std::vector<std::string>{"no web view for the settings"});
}

// A worker asking for a window learns whether its web view could be made: one without a page is no
// window to show a page in, and is let go so that the next ask makes it anew.
TEST(AppBase, AWorkerIsToldWhetherTheWindowGotItsPage) {
  for (const bool shown : {true, false}) {
    FakeApp app;
    ASSERT_EQ(app.run(config_with_desktop()), 0);
    app.page_outcome = FakeApp::PageOutcome::kLater;
    test_support::Latch made(1);
    app.while_building = [&] { made.count_down(); };
    WindowSpec spec;
    spec.label = "workspace";
    std::optional<std::expected<std::shared_ptr<Window>, Error>> built;
    std::thread worker([&] { built = app.build_window(spec); });
    made.wait();
    // The worker waits for the page meanwhile; the loop (this thread) reports it.
    if (shown) {
      app.window_hooks.at("workspace").page_ready();
    } else {
      app.window_hooks.at("workspace").page_failed(Error{"no web view"});
    }
    worker.join();
    ASSERT_TRUE(built);
    EXPECT_EQ(built->has_value(), shown) << (shown ? "shown" : "failed");
    EXPECT_EQ(app.window("workspace") != nullptr, shown) << (shown ? "shown" : "failed");
  }
}

// A close nobody could judge keeps the window: losing it would lose the page.
TEST(AppBase, ACloseIsKeptWhenTheListenerVetoesOrFails) {
  FakeApp app;
  ASSERT_EQ(app.run(config_with_desktop()), 0);
  EXPECT_FALSE(app.request_close("desktop"));
  app.register_window_event_listener(
      [](App&, Window&, WindowEvent&) { throw std::runtime_error("broken listener"); });
  EXPECT_TRUE(app.request_close("desktop"));
  app.register_window_event_listener(&app::on_window_event);
  EXPECT_TRUE(app.request_close("desktop"));
}

// The end of the program: once the loop has returned, nothing the workers were given runs and
// no transfer goes on, before anything is destroyed; work that outlasts its bound ends the process
// with the program's status rather than have the application destroyed under it.
TEST(AppBase, TheLoopsEndStopsBackgroundWorkBeforeTheApplicationGoes) {
  struct Row {
    const char* name;
    bool finishes_in_time;
    std::optional<int> ended_with;
  };
  const Row rows[] = {
      {"work that finishes in time", true, std::nullopt},
      {"work still running after the bound", false, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    FakeApp app;
    app.ends_with_loop = true;
    app.tasks.finishes_in_time = row.finishes_in_time;
    const std::string url = "https://workspace.morvane.test/desktop-updates/pilot.json";
    app.updates.answer(url, {204});
    int ran = 0;
    app.register_setup([&](App& running) -> std::expected<void, Error> {
      running.executor().spawn([&] { ++ran; });
      running.executor().spawn_after(std::chrono::seconds(10), [&] { ++ran; });
      running.exit(0);
      return {};
    });
    ASSERT_EQ(app.run(config_with_desktop()), 0);
    EXPECT_TRUE(app.tasks.stopped());
    EXPECT_EQ(app.tasks.run_all() + app.tasks.fire_timers(), 0);
    EXPECT_EQ(ran, 0);
    const auto fetched = app.updates.get({url, "application/json"}, [](auto) { return true; });
    EXPECT_FALSE(fetched.has_value()) << "the transport still fetches";
    EXPECT_TRUE(app.updates.requests_made().empty());
    EXPECT_EQ(app.ended_with, row.ended_with);
  }
}

}  // namespace
}  // namespace morvane::platform
