#include "controls/workspace_commands.hpp"

#include <gtest/gtest.h>

#include "app/config.hpp"
#include "controls/messages.hpp"
#include "support/started_app.hpp"
#include "workspace/workspace_window.hpp"

namespace morvane::controls {
namespace {

using Log = std::vector<std::string>;
const platform::Reply kDone("null");

class WorkspaceCommands : public test_support::StartedApp {};

TEST_F(WorkspaceCommands, OpenBuildsTheWindowOnTheWorkspaceRoot) {
  EXPECT_EQ(app.call("desktop", "open_workspace"), kDone);
  ASSERT_EQ(app.built_specs.size(), 1u);
  const auto& spec = app.built_specs.front();
  EXPECT_EQ(spec.label, "workspace");
  EXPECT_EQ(spec.title, "Morvane");
  // A remote page's questions are its own: the web view asks them under its own title.
  EXPECT_FALSE(spec.script_dialog_title.has_value());
  EXPECT_EQ(spec.content.kind, platform::ContentKind::kRemote);
  EXPECT_EQ(spec.content.location, "https://workspace.morvane.test/");
  EXPECT_EQ(std::pair(spec.width, spec.height), std::pair(1280, 820));
  EXPECT_EQ(std::pair(spec.min_width, spec.min_height), std::pair(850, 600));
  ASSERT_TRUE(spec.initialization_script.has_value());
  EXPECT_EQ(spec.initialization_script->size(), 257u);
  EXPECT_EQ(*spec.initialization_script, workspace::kLookupShortcutScript);
  EXPECT_TRUE(spec.accept_drops);
  EXPECT_EQ(app.fake_window("workspace")->current_url(), "https://workspace.morvane.test/");

  // The window's rules are the workspace's: its own origin loads, the rest goes out or nowhere,
  // and no page ever gets a window.
  ASSERT_TRUE(spec.allow_navigation && spec.on_new_window);
  // Each request comes from a click of its own.
  EXPECT_TRUE(spec.allow_navigation(app, {"https://workspace.morvane.test/lookup", true, 1}));
  EXPECT_FALSE(spec.allow_navigation(app, {"https://workspace.morvane.test:8443/", true, 2}));
  EXPECT_FALSE(spec.allow_navigation(app, {"http://workspace.morvane.test/", true, 3}));
  spec.on_new_window(app, {"https://workspace.morvane.test/report", true, 4});
  spec.on_new_window(app, {"javascript:alert(1)", true, 5});
  EXPECT_EQ(app.opener.opened,
            (Log{"https://workspace.morvane.test:8443/", "https://workspace.morvane.test/report"}));
  // A frame the page writes inline loads; the window's own document is never at that address.
  EXPECT_TRUE(
      spec.allow_navigation(app, {"about:srcdoc", false, 0, morvane::platform::Placement::kFrame}));
  EXPECT_FALSE(spec.allow_navigation(app, {"about:srcdoc", false, 0}));
  EXPECT_FALSE(spec.allow_navigation(app, {"about:blank", false, 0}));
  // What the window would load, asked without an effect: a failed load of anything else (a
  // redirect the web view refused itself) leaves the page that was shown.
  ASSERT_TRUE(spec.loads);
  app.opener.opened.clear();
  EXPECT_TRUE(spec.loads(app, "https://workspace.morvane.test/saved"));
  EXPECT_FALSE(spec.loads(app, "data:text/html,%3Ctitle%3Eelsewhere"));
  EXPECT_FALSE(spec.loads(app, "https://partner.morvane.test/"));
  EXPECT_FALSE(spec.loads(app, "tel:5550100"));
  EXPECT_EQ(app.opener.opened, Log{});
}

TEST_F(WorkspaceCommands, RunOnTheWorkerPoolNotInline) {
  for (const auto* command : {"open_workspace", "reconnect_workspace"}) {
    std::optional<platform::Reply> answer;
    handle_command(app, app::capabilities(),
                   {command, "{}", app.caller_in("desktop"),
                    [&](platform::Reply reply) { answer = std::move(reply); }});
    EXPECT_FALSE(answer.has_value()) << command;
    EXPECT_EQ(app.tasks.run_all(), 1) << command;
    EXPECT_EQ(answer, kDone) << command;
  }
}

TEST_F(WorkspaceCommands, OpeningAgainOnlyBringsTheWindowForward) {
  ASSERT_EQ(app.call("desktop", "open_workspace"), kDone);
  auto workspace = app.fake_window("workspace");
  workspace->set_url("https://workspace.morvane.test/calls/42");
  (void)workspace->hide();
  app.log.clear();
  EXPECT_EQ(app.call("desktop", "open_workspace"), kDone);
  EXPECT_EQ(app.log.entries(), (Log{"workspace:show", "workspace:focus"}));
  EXPECT_EQ(workspace->current_url(), "https://workspace.morvane.test/calls/42");
  EXPECT_TRUE(workspace->visible());
  EXPECT_EQ(app.built_specs.size(), 1u);
}

TEST_F(WorkspaceCommands, ReconnectBuildsWhenThereIsNoWindowAndReturnsHomeWhenThereIs) {
  EXPECT_EQ(app.call("desktop", "reconnect_workspace"), kDone);
  ASSERT_EQ(app.built_specs.size(), 1u);
  EXPECT_EQ(app.built_specs.front().label, "workspace");

  auto workspace = app.fake_window("workspace");
  workspace->set_url("https://workspace.morvane.test/calls/42?draft=1");
  (void)workspace->hide();
  app.log.clear();
  EXPECT_EQ(app.call("desktop", "reconnect_workspace"), kDone);
  EXPECT_EQ(app.log.entries(), (Log{"workspace:navigate https://workspace.morvane.test/",
                                    "workspace:show", "workspace:focus"}));
  EXPECT_EQ(app.built_specs.size(), 1u);
}

TEST_F(WorkspaceCommands, FailuresGiveTheirMessagesAndLeaveTheWindowsAlone) {
  app.fail_window_build = true;
  for (const auto* command : {"open_workspace", "reconnect_workspace"}) {
    EXPECT_EQ(app.call("desktop", command),
              platform::Reply(std::unexpected(std::string(kWorkspaceCouldNotOpen))))
        << command;
    EXPECT_EQ(app.fake_window("workspace"), nullptr) << command;
  }

  app.fail_window_build = false;
  ASSERT_EQ(app.call("desktop", "open_workspace"), kDone);
  auto workspace = app.fake_window("workspace");
  workspace->set_url("https://workspace.morvane.test/calls");
  workspace->fail_operations(true);
  app.log.clear();
  EXPECT_EQ(app.call("desktop", "reconnect_workspace"),
            platform::Reply(std::unexpected(std::string(kWorkspaceCouldNotReconnect))));
  // Not brought forward, and still on its page.
  EXPECT_EQ(app.log.entries(),
            (Log{"workspace:navigate https://workspace.morvane.test/ (failed)"}));
  EXPECT_EQ(workspace->current_url(), "https://workspace.morvane.test/calls");
}

// Two opens overlap: the second finds no window, then loses the race to build one. The window
// the user asked for exists, so that is success, not an error to retry.
TEST_F(WorkspaceCommands, AnOpenThatLosesTheRaceShowsTheOtherWindow) {
  app.fail_window_build = true;
  app.while_building = [&] { app.add_window("workspace", "https://workspace.morvane.test/"); };
  app.log.clear();
  EXPECT_EQ(app.call("desktop", "open_workspace"), kDone);
  EXPECT_EQ(app.log.entries(), (Log{"workspace:build", "workspace:show", "workspace:focus"}));
}

// A workspace window whose web view cannot be made is no workspace opened: the page is told so,
// and no window without a page is left behind to be shown next time.
TEST_F(WorkspaceCommands, AWindowWithoutAPageIsNotOpened) {
  app.page_outcome = test_support::FakeApp::PageOutcome::kFailed;
  EXPECT_EQ(app.call("desktop", "open_workspace"),
            platform::Reply(std::unexpected(std::string(kWorkspaceCouldNotOpen))));
  EXPECT_EQ(app.window("workspace"), nullptr);
  EXPECT_EQ(app.call("desktop", "reconnect_workspace"),
            platform::Reply(std::unexpected(std::string(kWorkspaceCouldNotOpen))));
  app.page_outcome = test_support::FakeApp::PageOutcome::kShown;
  EXPECT_EQ(app.call("desktop", "open_workspace"), kDone);
  EXPECT_NE(app.window("workspace"), nullptr);
}

TEST_F(WorkspaceCommands, OnlyTheSettingsPageMayOpenTheWorkspace) {
  open_workspace_window();
  app.log.clear();
  EXPECT_EQ(app.call("workspace", "open_workspace"),
            platform::Reply(std::unexpected(std::string(kBridgeNotAllowed))));
  // Admitted by capabilities written too widely, the caller test still refuses.
  EXPECT_EQ(app.call_as({"desktop", "https://evil.test/", true, true}, "reconnect_workspace", "{}",
                        test_support::admit_every_call()),
            platform::Reply(std::unexpected(std::string(kUntrustedDesktopOrigin))));
  EXPECT_TRUE(app.log.entries().empty());
}

}  // namespace
}  // namespace morvane::controls
