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

constexpr std::string_view kFreshStatus =
    R"({"version":"0.1.1","startup":false,"notifications":false,)"
    R"("update_status":"Automatic updates enabled for the office pilot channel.","update_ready":false})";

class Commands : public testing::StartedApp {
 protected:
  fs::path preferences_file() const { return *app.path_service.dir / "preferences.json"; }
};

TEST_F(Commands, FreshStatusRecordInMemberOrder) {
  EXPECT_EQ(app.call("desktop", "desktop_status"), platform::Reply(std::string(kFreshStatus)));
  EXPECT_FALSE(fs::exists(preferences_file()));
}

TEST_F(Commands, StatusReflectsStateAndStartup) {
  app.launch.registered = true;
  *state->update_status.lock() = "Morvane 0.1.2 is ready to install.";
  *state->pending_update.lock() = state::PendingUpdate{{"0.1.2", "https://x/", "sig"}, testing::buffer_of("MZ")};
  const auto reply = app.call("desktop", "desktop_status");
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(*reply, R"({"version":"0.1.1","startup":true,"notifications":false,)"
                    R"("update_status":"Morvane 0.1.2 is ready to install.","update_ready":true})");
}

TEST_F(Commands, StartupQueryFailureGivesOnlyTheMessage) {
  app.launch.fail_query = true;
  EXPECT_EQ(app.call("desktop", "desktop_status"),
            platform::Reply(std::unexpected("Startup status unavailable")));
}

TEST_F(Commands, NotificationsSavedAndReported) {
  ASSERT_EQ(app.call("desktop", "set_notifications", R"({"enabled":true})"),
            platform::Reply("null"));
  EXPECT_EQ(testing::read_file(preferences_file()), R"({"notifications":true})");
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
  ASSERT_TRUE(app.call("desktop", "set_notifications", R"({"enabled":true})"));
  // Replace the settings folder by a regular file: nothing can be written there now.
  fs::remove_all(*app.path_service.dir);
  testing::write_file(*app.path_service.dir, "blocked");
  EXPECT_EQ(app.call("desktop", "set_notifications", R"({"enabled":false})"),
            platform::Reply(std::unexpected("Settings could not be saved")));
  EXPECT_TRUE(state->preferences.lock()->notifications);

  app.path_service.dir.reset();
  EXPECT_EQ(app.call("desktop", "set_notifications", R"({"enabled":false})"),
            platform::Reply(std::unexpected("Settings directory unavailable")));
  EXPECT_TRUE(state->preferences.lock()->notifications);
}

TEST_F(Commands, StartupSwitchAsksTheServiceEveryTime) {
  EXPECT_EQ(app.call("desktop", "set_startup", R"({"enabled":true})"), platform::Reply("null"));
  EXPECT_EQ(app.call("desktop", "set_startup", R"({"enabled":true})"), platform::Reply("null"));
  EXPECT_TRUE(app.launch.registered);
  EXPECT_EQ(app.call("desktop", "set_startup", R"({"enabled":false})"), platform::Reply("null"));
  EXPECT_EQ(app.call("desktop", "set_startup", R"({"enabled":false})"), platform::Reply("null"));
  EXPECT_EQ(app.launch.requests,
            (std::vector<std::string>{"enable", "enable", "disable", "disable"}));

  app.launch.fail_changes = true;
  EXPECT_EQ(app.call("desktop", "set_startup", R"({"enabled":true})"),
            platform::Reply(std::unexpected("Windows startup setting could not change")));
}

TEST_F(Commands, RoutingRefusesBeforeAnyBodyRuns) {
  open_workspace_window();
  struct Row {
    const char* name;
    std::string_view label, command, args;
    bool top_level;
    std::string_view message;
  };
  const Row rows[] = {
      {"name in other case", "desktop", "Quit_App", "{}", true, kBridgeNotAllowed},
      {"name in capitals", "desktop", "DESKTOP_STATUS", "{}", true, kBridgeNotAllowed},
      {"name with a space", "desktop", "desktop_status ", "{}", true, kBridgeNotAllowed},
      {"empty name", "desktop", "", "{}", true, kBridgeNotAllowed},
      // Names and arguments arrive with their length: text after a NUL is part of them.
      {"name with a NUL and more", "desktop", "set_notifications\0junk"sv, R"({"enabled":true})",
       true, kBridgeNotAllowed},
      {"name ending in a NUL", "desktop", "desktop_status\0"sv, "{}", true, kBridgeNotAllowed},
      {"name with a replaced lone surrogate", "desktop", "desktop_status\xEF\xBF\xBD", "{}", true,
       kBridgeNotAllowed},
      {"arguments with a NUL and more", "desktop", "set_notifications",
       "{\"enabled\":true}\0garbage"sv, true, kBridgeInvalidArgs},
      {"workspace asks for status", "workspace", "desktop_status", "{}", true, kBridgeNotAllowed},
      {"workspace switches startup", "workspace", "set_startup", R"({"enabled":true})", true,
       kBridgeNotAllowed},
      {"local page syncs reminders", "desktop", "sync_reminders", R"({"identity":"","rows":[]})",
       true, kBridgeNotAllowed},
      {"call from a frame", "desktop", "desktop_status", "{}", false, kBridgeFrameRefused},
      {"missing argument", "desktop", "set_notifications", "{}", true, kBridgeInvalidArgs},
      {"string argument", "desktop", "set_notifications", R"({"enabled":"true"})", true,
       kBridgeInvalidArgs},
      {"number argument", "desktop", "set_startup", R"({"enabled":1})", true, kBridgeInvalidArgs},
      {"null argument", "desktop", "set_startup", R"({"enabled":null})", true, kBridgeInvalidArgs},
      {"duplicate argument", "desktop", "set_notifications", R"({"enabled":false,"enabled":true})",
       true, kBridgeInvalidArgs},
      {"arguments not an object", "desktop", "set_startup", "[true]", true, kBridgeInvalidArgs},
      {"arguments not JSON", "desktop", "desktop_status", "{", true, kBridgeInvalidArgs},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(app.call(row.label, std::string(row.command), std::string(row.args), row.top_level),
              platform::Reply(std::unexpected(std::string(row.message))))
        << row.name;
  }
  EXPECT_TRUE(app.launch.requests.empty());
  EXPECT_FALSE(fs::exists(preferences_file()));
  EXPECT_FALSE(state->preferences.lock()->notifications);
}

// Argument text is measured before it is parsed: valid JSON one byte past the limit is refused,
// the same call at the limit is not.
TEST_F(Commands, ArgumentTextAboveTheLimitIsRefusedUnparsed) {
  const std::string call = R"({"enabled":true})";
  const std::string at_limit = call + std::string(kMaxArgumentBytes - call.size(), ' ');
  EXPECT_EQ(app.call("desktop", "set_notifications", at_limit), platform::Reply("null"));
  EXPECT_EQ(app.call("desktop", "set_notifications", at_limit + " "),
            platform::Reply(std::unexpected(std::string(kBridgeInvalidArgs))));
  EXPECT_EQ(app.call("desktop", "set_startup", "[" + std::string(kMaxArgumentBytes, '[')),
            platform::Reply(std::unexpected(std::string(kBridgeInvalidArgs))));
  EXPECT_TRUE(app.launch.requests.empty());
}

// A call from a document its window no longer shows comes with no page URL, and is refused
// however the window itself looks now.
TEST_F(Commands, CallsFromADocumentNoLongerShownAreRefused) {
  EXPECT_EQ(app.call_from(desktop, "", "set_notifications", R"({"enabled":true})", true),
            platform::Reply(std::unexpected(std::string(kBridgeNotAllowed))));
  EXPECT_EQ(app.call_from(desktop, "about:blank", "desktop_status", "{}", true),
            platform::Reply(std::unexpected(std::string(kBridgeNotAllowed))));
  EXPECT_FALSE(state->preferences.lock()->notifications);
}

TEST_F(Commands, ArgumentsAreCheckedBeforeTheOriginGate) {
  // Admitted on the URL the call carried, while the window has since moved to another page: the
  // gate would refuse, but a missing argument is reported first.
  desktop->set_url("https://evil.test/");
  for (std::string_view command : {"set_startup", "set_notifications"}) {
    EXPECT_EQ(app.call_from(desktop, std::string(testing::kLocalPageUrl), std::string(command),
                            "{}", true),
              platform::Reply(std::unexpected(std::string(kBridgeInvalidArgs))))
        << command;
    EXPECT_EQ(app.call_from(desktop, std::string(testing::kLocalPageUrl), std::string(command),
                            R"({"enabled":true})", true),
              platform::Reply(std::unexpected("Untrusted desktop origin")))
        << command;
  }
  EXPECT_TRUE(app.launch.requests.empty());
}

TEST_F(Commands, EveryDesktopControlIsGatedEvenIfAdmitted) {
  auto workspace = open_workspace_window();
  const auto args = nlohmann::json::parse(R"({"enabled":true})");
  for (const auto& entry : command_table()) {
    SCOPED_TRACE(entry.name);
    if (entry.bind == nullptr || entry.name == "sync_reminders") continue;
    auto body = entry.bind(args);
    ASSERT_TRUE(body.has_value());
    EXPECT_EQ((*body)(app, *workspace),
              CommandResult(std::unexpected("Desktop controls are local only")));
    desktop->set_url("http://localhost:1430/");
    EXPECT_EQ((*body)(app, *desktop), CommandResult(std::unexpected("Untrusted desktop origin")));
    desktop->set_url_unavailable();
    EXPECT_EQ((*body)(app, *desktop), CommandResult(std::unexpected("Window unavailable")));
    desktop->set_url(std::string(testing::kLocalPageUrl));
  }
  EXPECT_TRUE(app.launch.requests.empty());
  EXPECT_FALSE(fs::exists(preferences_file()));
}

TEST_F(Commands, InlineCommandsAnswerBeforeTheDispatcherReturns) {
  std::optional<platform::Reply> answer;
  handle_command(app, app::capabilities(),
                 {"desktop_status", "{}", desktop, std::string(testing::kLocalPageUrl), true,
                  [&](platform::Reply reply) { answer = std::move(reply); }});
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(*answer, platform::Reply(std::string(kFreshStatus)));
  EXPECT_EQ(app.tasks.pending(), 0u);
}

// Whatever a body throws, the page gets one fixed answer and nothing of the exception, and the
// program goes on answering.
TEST_F(Commands, ABodyThatThrowsIsAnsweredOnceWithAFixedRefusal) {
  desktop->throw_on_url("secret detail");
  int answers = 0;
  platform::Reply answer;
  handle_command(app, app::capabilities(),
                 {"set_startup", R"({"enabled":true})", desktop,
                  std::string(testing::kLocalPageUrl), true, [&](platform::Reply reply) {
                    ++answers;
                    answer = std::move(reply);
                  }});
  EXPECT_EQ(answers, 1);
  EXPECT_EQ(answer, platform::Reply(std::unexpected(std::string(kBridgeCommandFailed))));
  EXPECT_TRUE(app.launch.requests.empty());

  desktop->throw_on_url(std::nullopt);
  EXPECT_EQ(app.call("desktop", "desktop_status"), platform::Reply(std::string(kFreshStatus)));
}

}  // namespace
}  // namespace morvane::controls
