/*
 * Sends commands through the dispatcher as a page would and checks the reply together with the
 * state, preferences file and service requests left behind. The Commands tests mostly use the
 * program's own capabilities, so a call has to pass admission and argument checks before its body
 * runs. CallerRules derives from that fixture and admits everything, which leaves the checks on
 * the caller itself as the only barrier. Together the tests fix the order of refusals: frame or
 * replaced document, then admission, then arguments, then the caller's window and page.
 */
#include "controls/commands.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/config.hpp"
#include "controls/messages.hpp"
#include "controls/status_commands.hpp"
#include "support/started_app.hpp"

namespace morvane::controls {
namespace {

namespace fs = std::filesystem;
using namespace std::string_view_literals;
using controls::kBridgeCommandFailed;
using controls::kBridgeFrameRefused;
using controls::kBridgeInvalidArgs;
using controls::kBridgeNotAllowed;
using controls::kDesktopControlsLocalOnly;
using controls::kUntrustedDesktopOrigin;
using controls::kUntrustedReminderSource;

// Replies are compared with this text byte for byte, so a change in member order or spacing fails
// the tests that use it.
constexpr std::string_view kFreshStatus =
    R"({"version":"0.1.1","startup":false,"notifications":false,)"
    R"("update_status":"Automatic updates enabled for the office pilot channel.","update_ready":false})";

class Commands : public test_support::StartedApp {
 protected:
  // Reads the folder at each call and dereferences it, so it must not be used once a test has
  // reset path_service.dir.
  fs::path preferences_file() const { return *app.path_service.dir / "preferences.json"; }
};

TEST_F(Commands, FreshStatusRecordInMemberOrder) {
  EXPECT_EQ(app.call("desktop", "desktop_status"), platform::Reply(std::string(kFreshStatus)));
  // Asking for the status must not create the preferences file as a side effect.
  EXPECT_FALSE(fs::exists(preferences_file()));
}

TEST_F(Commands, StatusReflectsStateAndStartup) {
  app.launch.registered = true;
  *state->update_status.lock() = "Morvane 0.1.2 is ready to install.";
  *state->pending_update.lock() =
      state::PendingUpdate{{"0.1.2", "https://x/", "sig"}, test_support::buffer_of("MZ")};
  // The registration, the status text and the pending update set above account for the three
  // members that differ from kFreshStatus.
  const auto reply = app.call("desktop", "desktop_status");
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(*reply, R"({"version":"0.1.1","startup":true,"notifications":false,)"
                    R"("update_status":"Morvane 0.1.2 is ready to install.","update_ready":true})");
}

TEST_F(Commands, StartupQueryFailureGivesOnlyTheMessage) {
  // When the startup state cannot be read, the error takes the place of the whole record; no
  // partial record is returned.
  app.launch.fail_query = true;
  EXPECT_EQ(app.call("desktop", "desktop_status"),
            platform::Reply(std::unexpected("Startup status unavailable")));
}

TEST_F(Commands, NotificationsSavedAndReported) {
  ASSERT_EQ(app.call("desktop", "set_notifications", R"({"enabled":true})"),
            platform::Reply("null"));
  EXPECT_EQ(test_support::read_file(preferences_file()), R"({"notifications":true})");
  EXPECT_TRUE(state->preferences.lock()->notifications);
  EXPECT_NE(app.call("desktop", "desktop_status")->find(R"("notifications":true)"),
            std::string::npos);

  // The file is written again even when the value does not change.
  fs::remove(preferences_file());
  ASSERT_EQ(app.call("desktop", "set_notifications", R"({"enabled":true})"),
            platform::Reply("null"));
  EXPECT_TRUE(fs::exists(preferences_file()));
}

TEST_F(Commands, FailedSavePutsPreviousValueBack) {
  // The starting value has to be true. Notifications are off in a fresh state, so a failed switch
  // to false could not otherwise be told from a value that was put back.
  ASSERT_TRUE(app.call("desktop", "set_notifications", R"({"enabled":true})"));
  // Replace the settings folder by a regular file: nothing can be written there now.
  fs::remove_all(*app.path_service.dir);
  test_support::write_file(*app.path_service.dir, "blocked");
  EXPECT_EQ(app.call("desktop", "set_notifications", R"({"enabled":false})"),
            platform::Reply(std::unexpected("Settings could not be saved")));
  EXPECT_TRUE(state->preferences.lock()->notifications);

  // With no folder known at all, the save fails with a different message, but the value in memory
  // must again stay true.
  app.path_service.dir.reset();
  EXPECT_EQ(app.call("desktop", "set_notifications", R"({"enabled":false})"),
            platform::Reply(std::unexpected("Settings directory unavailable")));
  EXPECT_TRUE(state->preferences.lock()->notifications);
}

// A repeated request is passed on even if the setting already has that value, so four calls leave
// four entries in the request list.
TEST_F(Commands, StartupSwitchAsksTheServiceEveryTime) {
  EXPECT_EQ(app.call("desktop", "set_startup", R"({"enabled":true})"), platform::Reply("null"));
  EXPECT_EQ(app.call("desktop", "set_startup", R"({"enabled":true})"), platform::Reply("null"));
  EXPECT_TRUE(app.launch.registered);
  EXPECT_EQ(app.call("desktop", "set_startup", R"({"enabled":false})"), platform::Reply("null"));
  EXPECT_EQ(app.call("desktop", "set_startup", R"({"enabled":false})"), platform::Reply("null"));
  EXPECT_EQ(app.launch.requests,
            (std::vector<std::string>{"enable", "enable", "disable", "disable"}));

  // A refusal by the service reaches the page as a fixed message.
  app.launch.fail_changes = true;
  EXPECT_EQ(app.call("desktop", "set_startup", R"({"enabled":true})"),
            platform::Reply(std::unexpected("Windows startup setting could not change")));
}

TEST_F(Commands, RoutingRefusesBeforeAnyBodyRuns) {
  open_workspace_window();
  struct Row {
    const char* name;
    // These are string views so that rows written with the sv suffix keep their NUL and the text
    // after it. A plain C string would end at the NUL and turn the row into a valid call.
    std::string_view label, command, args;
    std::string_view message;
  };
  // Rows with bad names or the wrong window expect kBridgeNotAllowed, those with bad arguments
  // kBridgeInvalidArgs. Arguments are not coerced: 1 and "true" do not pass for true, and a member
  // given twice is refused instead of one of the two values being chosen.
  const Row rows[] = {
      {"name in other case", "desktop", "Quit_App", "{}", kBridgeNotAllowed},
      {"name in capitals", "desktop", "DESKTOP_STATUS", "{}", kBridgeNotAllowed},
      {"name with a space", "desktop", "desktop_status ", "{}", kBridgeNotAllowed},
      {"empty name", "desktop", "", "{}", kBridgeNotAllowed},
      // Names and arguments arrive with their length: text after a NUL is part of them.
      {"name with a NUL and more", "desktop", "set_notifications\0junk"sv, R"({"enabled":true})",
       kBridgeNotAllowed},
      {"name ending in a NUL", "desktop", "desktop_status\0"sv, "{}", kBridgeNotAllowed},
      {"name with a replaced lone surrogate", "desktop", "desktop_status\xEF\xBF\xBD", "{}",
       kBridgeNotAllowed},
      {"arguments with a NUL and more", "desktop", "set_notifications",
       "{\"enabled\":true}\0garbage"sv, kBridgeInvalidArgs},
      {"workspace asks for status", "workspace", "desktop_status", "{}", kBridgeNotAllowed},
      {"workspace switches startup", "workspace", "set_startup", R"({"enabled":true})",
       kBridgeNotAllowed},
      {"local page syncs reminders", "desktop", "sync_reminders", R"({"identity":"","rows":[]})",
       kBridgeNotAllowed},
      {"missing argument", "desktop", "set_notifications", "{}", kBridgeInvalidArgs},
      {"string argument", "desktop", "set_notifications", R"({"enabled":"true"})",
       kBridgeInvalidArgs},
      {"number argument", "desktop", "set_startup", R"({"enabled":1})", kBridgeInvalidArgs},
      {"null argument", "desktop", "set_startup", R"({"enabled":null})", kBridgeInvalidArgs},
      {"duplicate argument", "desktop", "set_notifications", R"({"enabled":false,"enabled":true})",
       kBridgeInvalidArgs},
      {"arguments not an object", "desktop", "set_startup", "[true]", kBridgeInvalidArgs},
      {"arguments not JSON", "desktop", "desktop_status", "{", kBridgeInvalidArgs},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(app.call(row.label, std::string(row.command), std::string(row.args)),
              platform::Reply(std::unexpected(std::string(row.message))))
        << row.name;
  }
  // Several rows ask to enable something, so a body that ran in spite of its refusal would show up
  // in one of these checks.
  EXPECT_TRUE(app.launch.requests.empty());
  EXPECT_FALSE(fs::exists(preferences_file()));
  EXPECT_FALSE(state->preferences.lock()->notifications);
}

// Argument text is measured before it is parsed: valid JSON one byte past the limit is refused,
// the same call at the limit is not.
TEST_F(Commands, ArgumentTextAboveTheLimitIsRefusedUnparsed) {
  const std::string call = R"({"enabled":true})";
  // Blanks after the object are valid JSON, so padding the 16 bytes of the call brings it to
  // exactly kMaxArgumentBytes without changing its meaning. One more blank below is then the only
  // reason for the refusal.
  const std::string at_limit = call + std::string(kMaxArgumentBytes - call.size(), ' ');
  EXPECT_EQ(app.call("desktop", "set_notifications", at_limit), platform::Reply("null"));
  EXPECT_EQ(app.call("desktop", "set_notifications", at_limit + " "),
            platform::Reply(std::unexpected(std::string(kBridgeInvalidArgs))));
  // One bracket past the limit, this is also nested as deeply as it is long, so measuring first
  // keeps such text away from the parser.
  EXPECT_EQ(app.call("desktop", "set_startup", "[" + std::string(kMaxArgumentBytes, '[')),
            platform::Reply(std::unexpected(std::string(kBridgeInvalidArgs))));
  EXPECT_TRUE(app.launch.requests.empty());
}

// The rules on the caller record, each shown where nothing else would stop the call: the
// capabilities below admit every command from any page, as a configuration written too widely
// would.
class CallerRules : public Commands {
 protected:
  platform::Reply call(platform::Caller caller, std::string_view command,
                       std::string_view args = "{}") {
    // Passing `everything` in place of the program's capabilities takes admission out of play, so
    // a refusal has to come from a later or earlier check.
    return app.call_as(std::move(caller), std::string(command), std::string(args), everything);
  }
  // Looks at the traces a command body could leave: service requests, the saved file, preferences
  // and reminders in memory, windows built, and an exit. Some tests call it after
  // open_workspace_window(), so it relies on that helper leaving nothing in built_specs.
  void expect_nothing_changed() {
    EXPECT_TRUE(app.launch.requests.empty());
    EXPECT_FALSE(fs::exists(preferences_file()));
    EXPECT_FALSE(state->preferences.lock()->notifications);
    EXPECT_TRUE(state->reminders.lock()->identity.empty());
    EXPECT_TRUE(app.built_specs.empty());
    EXPECT_EQ(app.exit_status, std::nullopt);
  }

  const std::vector<Capability> everything = test_support::admit_every_call();
};

// A frame's own document never speaks for its window: refused first, whatever its window, page,
// command or arguments.
TEST_F(CallerRules, ACallFromAFrameIsRefusedBeforeAnythingElse) {
  auto frame = app.caller_in("desktop");
  frame.top_level_document = false;
  // The same arguments go to every command, including sync_reminders, which they do not fit. The
  // frame message must still come back, since arguments are not looked at yet.
  for (const auto& entry : command_table()) {
    EXPECT_EQ(call(frame, entry.name, R"({"enabled":true})"),
              platform::Reply(std::unexpected(std::string(kBridgeFrameRefused))))
        << entry.name;
  }
  // An unknown command or broken JSON would get another message if the name or the arguments were
  // examined first.
  EXPECT_EQ(call(frame, "no_such_command"),
            platform::Reply(std::unexpected(std::string(kBridgeFrameRefused))));
  EXPECT_EQ(call(frame, "set_startup", "{"),
            platform::Reply(std::unexpected(std::string(kBridgeFrameRefused))));
  expect_nothing_changed();
}

// A document its window has replaced (a script kept a reference to invoke) no longer speaks for
// the window, though the page it was and the window it was in would be admitted.
TEST_F(CallerRules, ACallFromADocumentNoLongerShownIsRefusedBeforeAnythingElse) {
  auto stale = app.caller_in("desktop");
  stale.current_document = false;
  for (const auto& entry : command_table()) {
    EXPECT_EQ(call(stale, entry.name, R"({"enabled":true})"),
              platform::Reply(std::unexpected(std::string(kBridgeNotAllowed))))
        << entry.name;
  }
  // Unparsable arguments would give kBridgeInvalidArgs if they were read first; the refusal of the
  // document has to win.
  EXPECT_EQ(call(stale, "set_startup", "{"),
            platform::Reply(std::unexpected(std::string(kBridgeNotAllowed))));
  // The same through the program's own capabilities, which also refuse a current document whose
  // URL the web view cannot give, and the blank document a window starts with.
  EXPECT_EQ(app.call_as(stale, "set_notifications", R"({"enabled":true})"),
            platform::Reply(std::unexpected(std::string(kBridgeNotAllowed))));
  EXPECT_EQ(app.call_as({"desktop", std::nullopt, true, true}, "set_notifications",
                        R"({"enabled":true})"),
            platform::Reply(std::unexpected(std::string(kBridgeNotAllowed))));
  EXPECT_EQ(app.call_as({"desktop", "about:blank", true, true}, "desktop_status"),
            platform::Reply(std::unexpected(std::string(kBridgeNotAllowed))));
  expect_nothing_changed();
}

// Every desktop control, admitted, still runs only for the `desktop` window on the local page.
TEST_F(CallerRules, EveryDesktopControlNeedsTheLocalPage) {
  open_workspace_window();
  struct Row {
    const char* name;
    platform::Caller caller;
    std::string_view message;
  };
  // The window is tested before the page. A workspace window gets kDesktopControlsLocalOnly even
  // on the local page, while kUntrustedDesktopOrigin is for the desktop window showing some other
  // page.
  const Row rows[] = {
      {"workspace window on its origin", app.caller_in("workspace"), kDesktopControlsLocalOnly},
      {"workspace window on the local page",
       {"workspace", std::string(test_support::kLocalPageUrl), true, true},
       kDesktopControlsLocalOnly},
      {"desktop window on a remote page",
       {"desktop", "https://evil.test/", true, true},
       kUntrustedDesktopOrigin},
      {"desktop window on a local web server",
       {"desktop", "http://localhost:1430/", true, true},
       kUntrustedDesktopOrigin},
  };
  int gated = 0;
  for (const auto& entry : command_table()) {
    if (entry.caller_test != CallerTest::kLocalPage) continue;
    ++gated;
    for (const auto& row : rows) {
      // The `enabled` member is needed because arguments are checked before the caller: without it
      // set_startup and set_notifications would answer kBridgeInvalidArgs and never reach the rule
      // under test.
      EXPECT_EQ(call(row.caller, entry.name, R"({"enabled":true})"),
                platform::Reply(std::unexpected(std::string(row.message))))
          << entry.name << ", " << row.name;
    }
  }
  // The loop skips commands without the local page test, so one that lost it would go unnoticed
  // but for this count. Change the number when such a command is added or removed.
  EXPECT_EQ(gated, 8);
  expect_nothing_changed();
}

// The reminder push, admitted, still stores nothing unless the `workspace` window shows a page of
// the workspace origin.
TEST_F(CallerRules, TheReminderPushNeedsTheWorkspaceOnItsOrigin) {
  open_workspace_window();
  const std::string push = R"({"identity":"u-1","rows":[]})";
  struct Row {
    const char* name;
    platform::Caller caller;
  };
  // Window and origin must both match, and the origin includes scheme and port: the right host on
  // port 8443 or over plain http is refused like a foreign one.
  const Row rows[] = {
      {"the settings page", app.caller_in("desktop")},
      {"the workspace origin in the desktop window",
       {"desktop", "https://workspace.morvane.test/", true, true}},
      {"another origin", {"workspace", "https://evil.test/", true, true}},
      {"another port", {"workspace", "https://workspace.morvane.test:8443/", true, true}},
      {"plain http", {"workspace", "http://workspace.morvane.test/", true, true}},
      {"the local page in the workspace window",
       {"workspace", std::string(test_support::kLocalPageUrl), true, true}},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(call(row.caller, "sync_reminders", push),
              platform::Reply(std::unexpected(std::string(kUntrustedReminderSource))))
        << row.name;
  }
  expect_nothing_changed();
  // The same push now succeeds from the right caller, which shows that the refusals above were due
  // to the caller and not to the arguments.
  EXPECT_EQ(call(app.caller_in("workspace"), "sync_reminders", push), platform::Reply("null"));
  EXPECT_EQ(state->reminders.lock()->identity, "u-1");
}

TEST_F(CallerRules, ArgumentsAreCheckedBeforeTheCallerTest) {
  // This caller fails the page rule whatever it sends, so the message tells which check came
  // first: "{}" gives the argument error, and only a well-formed call gets as far as the origin
  // error.
  const platform::Caller remote{"desktop", "https://evil.test/", true, true};
  for (std::string_view command : {"set_startup", "set_notifications"}) {
    EXPECT_EQ(call(remote, command, "{}"),
              platform::Reply(std::unexpected(std::string(kBridgeInvalidArgs))))
        << command;
    EXPECT_EQ(call(remote, command, R"({"enabled":true})"),
              platform::Reply(std::unexpected(std::string(kUntrustedDesktopOrigin))))
        << command;
  }
  // The `rows` member is missing and the window is wrong as well; the argument error is the one
  // reported.
  EXPECT_EQ(call(app.caller_in("desktop"), "sync_reminders", R"({"identity":"u"})"),
            platform::Reply(std::unexpected(std::string(kBridgeInvalidArgs))));
  expect_nothing_changed();
}

TEST_F(Commands, InlineCommandsAnswerBeforeTheDispatcherReturns) {
  std::optional<platform::Reply> answer;
  // The dispatcher is called directly and no queued task is run here, so an answer can only have
  // been given during this call. The empty task queue confirms that nothing was put off.
  handle_command(app, app::capabilities(),
                 {"desktop_status", "{}", app.caller_in("desktop"),
                  [&](platform::Reply reply) { answer = std::move(reply); }});
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(*answer, platform::Reply(std::string(kFreshStatus)));
  EXPECT_EQ(app.tasks.pending(), 0u);
}

// Whatever a body throws, the page gets one fixed answer and nothing of the exception, and the
// program goes on answering.
TEST_F(Commands, ABodyThatThrowsIsAnsweredOnceWithAFixedRefusal) {
  // The text stands for internal detail; the exact comparison of the reply below would fail if any
  // of it reached the page.
  app.launch.throw_on_query = "secret detail";
  int answers = 0;
  platform::Reply answer;
  handle_command(app, app::capabilities(),
                 {"desktop_status", "{}", app.caller_in("desktop"), [&](platform::Reply reply) {
                    // Counting is needed because a second reply would just overwrite the first in
                    // `answer` and pass unseen.
                    ++answers;
                    answer = std::move(reply);
                  }});
  EXPECT_EQ(answers, 1);
  EXPECT_EQ(answer, platform::Reply(std::unexpected(std::string(kBridgeCommandFailed))));

  // With the fault gone, the same command must give the full record again, so the exception left
  // nothing blocked behind it.
  app.launch.throw_on_query.reset();
  EXPECT_EQ(app.call("desktop", "desktop_status"), platform::Reply(std::string(kFreshStatus)));
}

}  // namespace
}  // namespace morvane::controls
