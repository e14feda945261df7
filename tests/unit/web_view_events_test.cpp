// The rules every backend's web view carries out, fed the facts a web view reports: the same
// verdicts whichever backend asks.
#include "platform/web_view_events.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/started_app.hpp"
#include "workspace/workspace_window.hpp"

namespace morvane::platform {
namespace {

NavigationReport report(std::optional<std::string_view> url, Placement placement,
                        bool gesture = false, bool redirect = false,
                        std::optional<std::uint64_t> id = std::nullopt) {
  return {url, placement, gesture, redirect, id};
}

class WebViewEventsTest : public test_support::StartedApp {
 protected:
  WindowSpec recording_spec() {
    WindowSpec spec;
    spec.label = "workspace";
    spec.allow_navigation = [this](App&, const NavigationRequest& request) {
      asked.push_back({std::string(request.url), request.user_gesture, request.input_count});
      return allow;
    };
    return spec;
  }

  struct Asked {
    std::string url;
    bool gesture;
    std::uint64_t input;
    bool operator==(const Asked&) const = default;
  };
  std::vector<Asked> asked;
  bool allow = true;
};

// Frames load as the page asks; the window's own navigations are judged; a request the web view
// cannot place is judged now when a gesture may have started it, and otherwise at the top-level
// response when it will get one.
TEST_F(WebViewEventsTest, TheWorkspaceWindowJudgesTheTopLevelDocumentOnly) {
  struct Row {
    const char* name;
    NavigationReport report;
    bool proceeds;
    std::vector<std::string> opened;
  };
  const Row rows[] = {
      {"another site's frame, placed",
       report("https://partner.example/card", Placement::kFrame, false),
       true,
       {}},
      {"a clicked frame link, placed",
       report("https://partner.example/card", Placement::kFrame, true),
       true,
       {}},
      {"a telephone frame, placed", report("tel:5550100", Placement::kFrame, true), true, {}},
      {"a top-level link elsewhere",
       report("https://partner.example/", Placement::kTopLevel, true),
       false,
       {"https://partner.example/"}},
      {"a top-level page of the workspace",
       report("https://workspace.morvane.test/calls", Placement::kTopLevel, false),
       true,
       {}},
      {"another site's frame, unplaced",
       report("https://partner.example/card", Placement::kUnknown, false),
       true,
       {}},
      {"a plain http frame, unplaced",
       report("http://partner.example/card", Placement::kUnknown, false),
       true,
       {}},
      {"a telephone frame, unplaced", report("tel:5550100", Placement::kUnknown, false), false, {}},
      {"a mail frame, unplaced",
       report("mailto:desk@example.org", Placement::kUnknown, false),
       false,
       {}},
      {"a data frame, unplaced", report("data:text/html,x", Placement::kUnknown, false), false, {}},
      {"an inline frame, unplaced", report("about:srcdoc", Placement::kUnknown, false), true, {}},
      {"a clicked telephone link, unplaced",
       report("tel:5550100", Placement::kUnknown, true),
       false,
       {"tel:5550100"}},
      {"no URL at all", report(std::nullopt, Placement::kTopLevel, true), false, {}},
  };
  for (const auto& row : rows) {
    WebViewEvents events(app, workspace::workspace_window_spec(),
                         "https://workspace.morvane.test/");
    events.input();
    app.opener.opened.clear();
    EXPECT_EQ(events.allow_navigation(row.report), row.proceeds) << row.name;
    EXPECT_EQ(app.opener.opened, row.opened) << row.name;
  }
}

TEST_F(WebViewEventsTest, TheTopLevelResponseIsJudgedWithTheGestureOfItsLoad) {
  WebViewEvents events(app, workspace::workspace_window_spec(), "https://workspace.morvane.test/");
  ASSERT_TRUE(events.allow_navigation(report("https://partner.example/card", Placement::kUnknown)));
  EXPECT_FALSE(events.allow_top_level_response("https://partner.example/card"));
  EXPECT_EQ(app.opener.opened, std::vector<std::string>{"https://partner.example/card"});
  app.opener.opened.clear();
  EXPECT_TRUE(events.allow_top_level_response("https://workspace.morvane.test/frames"));
  EXPECT_TRUE(app.opener.opened.empty());
}

// A redirect carries the gesture and input of the navigation it continues; where the web view
// numbers navigations, a redirect of another one carries nothing.
TEST_F(WebViewEventsTest, RedirectsCarryTheirNavigationsGesture) {
  WebViewEvents events(app, recording_spec(), "https://workspace.morvane.test/");
  events.input();
  ASSERT_TRUE(
      events.allow_navigation(report("https://a.example/", Placement::kTopLevel, true, false, 7)));
  events.input();
  ASSERT_TRUE(
      events.allow_navigation(report("https://b.example/", Placement::kTopLevel, false, true, 7)));
  ASSERT_TRUE(
      events.allow_navigation(report("https://c.example/", Placement::kTopLevel, false, true, 8)));
  ASSERT_TRUE(
      events.allow_navigation(report("https://d.example/", Placement::kUnknown, false, true)));
  EXPECT_EQ(asked, (std::vector<Asked>{{"https://a.example/", true, 1},
                                       {"https://b.example/", true, 1},
                                       {"https://c.example/", false, 2},
                                       {"https://d.example/", true, 1}}));
  // A frame's navigation neither is judged nor takes the place of the window's load.
  ASSERT_TRUE(events.allow_navigation(report("https://f.example/", Placement::kFrame, false)));
  EXPECT_TRUE(events.allow_top_level_response("https://e.example/"));
  EXPECT_EQ(asked.back(), (Asked{"https://e.example/", true, 1}));
}

TEST_F(WebViewEventsTest, ARuleThatFailsRefuses) {
  WindowSpec spec = recording_spec();
  spec.allow_navigation = [](App&, const NavigationRequest&) -> bool {
    throw std::runtime_error("broken rule");
  };
  WebViewEvents events(app, spec, "https://workspace.morvane.test/");
  EXPECT_FALSE(events.allow_navigation(report("https://a.example/", Placement::kTopLevel, true)));
  EXPECT_FALSE(events.allow_top_level_response("https://a.example/"));
  // No rule at all: the window loads what it is asked to.
  WebViewEvents unruled(app, WindowSpec{}, "morvane://localhost/index.html");
  EXPECT_TRUE(unruled.allow_navigation(report("https://a.example/", Placement::kTopLevel, true)));
}

// A failed load at one of the window's own pages gets the web view's error page; one the window
// would not load goes back where it can, and shows nothing where it cannot.
TEST_F(WebViewEventsTest, AFailedLoadGoesBackUnlessThePageIsTheWindowsOwn) {
  struct Row {
    const char* name;
    std::optional<std::string_view> url;
    bool committed;
    bool can_go_back;
    LoadFailureResponse response;
  };
  const Row rows[] = {
      {"the workspace's own page", "https://workspace.morvane.test/x", true, true,
       LoadFailureResponse::kShowErrorPage},
      {"a refused redirect, committed", "data:text/html,x", true, true,
       LoadFailureResponse::kGoBack},
      {"a refused redirect, nothing before", "data:text/html,x", true, false,
       LoadFailureResponse::kKeepPage},
      {"a refused URL, not committed", "https://partner.example/", false, true,
       LoadFailureResponse::kKeepPage},
      {"no URL", std::nullopt, true, true, LoadFailureResponse::kShowErrorPage},
  };
  WebViewEvents events(app, workspace::workspace_window_spec(), "https://workspace.morvane.test/");
  for (const auto& row : rows) {
    EXPECT_EQ(events.load_failed(row.url, row.committed, row.can_go_back), row.response)
        << row.name;
  }
}

TEST_F(WebViewEventsTest, APermissionIsAnsweredOnceAndDeniedWithoutARule) {
  std::vector<bool> answers;
  auto record = [&](bool granted) { answers.push_back(granted); };
  WebViewEvents unruled(app, WindowSpec{}, "https://workspace.morvane.test/");
  unruled.permission(PermissionKind::kCamera, "https://workspace.morvane.test/", record);
  EXPECT_EQ(answers, std::vector<bool>{false});

  WindowSpec twice;
  twice.on_permission_request = [](App&, PermissionKind, std::string_view,
                                   PermissionAnswer answer) {
    answer(true);
    answer(false);
  };
  answers.clear();
  WebViewEvents events(app, twice, "https://workspace.morvane.test/");
  events.permission(PermissionKind::kMicrophone, "https://workspace.morvane.test/", record);
  EXPECT_EQ(answers, std::vector<bool>{true});

  WindowSpec broken;
  broken.on_permission_request = [](App&, PermissionKind, std::string_view, PermissionAnswer) {
    throw std::runtime_error("broken rule");
  };
  answers.clear();
  WebViewEvents failing(app, broken, "https://workspace.morvane.test/");
  failing.permission(PermissionKind::kLocation, "https://workspace.morvane.test/", record);
  EXPECT_EQ(answers, std::vector<bool>{false});
}

TEST_F(WebViewEventsTest, AnEndedWebProcessReloadsOnceAtATime) {
  WebViewEvents events(app, WindowSpec{}, "https://workspace.morvane.test/");
  EXPECT_EQ(events.web_process_gone(/*ended_by_program=*/true), std::nullopt);
  const auto first = events.web_process_gone(false);
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, base::RestartBackoff::kFirst);
  // A second end before the reload is the same blank window.
  EXPECT_EQ(events.web_process_gone(false), std::nullopt);
  events.reload_done();
  const auto second = events.web_process_gone(false);
  ASSERT_TRUE(second);
  EXPECT_GT(*second, *first);
  EXPECT_EQ(events.home_url(), "https://workspace.morvane.test/");
}

TEST_F(WebViewEventsTest, ANewWindowIsTheWindowsOwnRequest) {
  std::vector<Asked> requested;
  WindowSpec spec;
  spec.on_new_window = [&](App&, const NavigationRequest& request) {
    requested.push_back({std::string(request.url), request.user_gesture, request.input_count});
  };
  WebViewEvents events(app, spec, "https://workspace.morvane.test/");
  events.input();
  events.input();
  events.new_window("https://partner.example/", true);
  events.new_window(std::nullopt, true);
  EXPECT_EQ(requested, (std::vector<Asked>{{"https://partner.example/", true, 2}}));
}

}  // namespace
}  // namespace morvane::platform

namespace morvane::platform {
namespace {

constexpr std::string_view kHome = "https://workspace.morvane.test/";

// The program's page stands in for a page of the window's own that could not be reached, until
// a page of the window's own commits again; each failure in a row retries later than the last.
TEST_F(WebViewEventsTest, TheProgramsPageStandsInUntilAPageOfTheWindowCommits) {
  WebViewEvents events(app, workspace::workspace_window_spec(), std::string(kHome));
  EXPECT_FALSE(events.retry());
  EXPECT_FALSE(events.network_changed(true));

  const std::string_view saved = "https://workspace.morvane.test/saved?id=7";
  ASSERT_EQ(events.load_failed(saved, false, true, LoadFailureKind::kRefused),
            LoadFailureResponse::kShowProgramPage);
  ASSERT_TRUE(events.program_page());
  EXPECT_EQ(events.program_page()->reason, "The workspace did not answer.");
  EXPECT_EQ(events.program_page()->retry_url, saved);
  EXPECT_EQ(events.program_page()->retry_after, std::chrono::milliseconds(2000));
  events.committed();  // the program's page itself
  EXPECT_EQ(events.retry(), std::string(saved));
  EXPECT_TRUE(events.network_changed(true));
  EXPECT_FALSE(events.network_changed(false));

  // The retry fails too: the page stays, the pause grows; a load stopped on purpose changes
  // nothing of it.
  ASSERT_EQ(events.load_failed(saved, false, true, LoadFailureKind::kTimedOut),
            LoadFailureResponse::kShowProgramPage);
  EXPECT_EQ(events.program_page()->retry_after, std::chrono::milliseconds(4000));
  events.committed();
  EXPECT_EQ(events.load_failed(saved, false, true, LoadFailureKind::kCancelled),
            LoadFailureResponse::kKeepPage);
  EXPECT_EQ(events.retry(), std::string(saved));

  // The page is back: nothing stands in, and the next failure starts the row over.
  events.committed();
  EXPECT_FALSE(events.retry());
  EXPECT_FALSE(events.program_page());
  ASSERT_EQ(events.load_failed(kHome, false, true, LoadFailureKind::kHostNotFound),
            LoadFailureResponse::kShowProgramPage);
  EXPECT_EQ(events.program_page()->reason, "There is no network connection.");
  EXPECT_EQ(events.program_page()->retry_after, std::chrono::milliseconds(2000));
}

TEST_F(WebViewEventsTest, TheProgramsPageIsOnlyForTheWindowsOwnPagesAndWindowsThatHaveIt) {
  struct Row {
    const char* name;
    std::optional<std::string_view> url;
    LoadFailureKind kind;
    LoadFailureResponse response;
  };
  const Row rows[] = {
      {"a load stopped on purpose", kHome, LoadFailureKind::kCancelled,
       LoadFailureResponse::kShowErrorPage},
      {"a refused redirect elsewhere", "data:text/html,x", LoadFailureKind::kOther,
       LoadFailureResponse::kGoBack},
      {"no URL", std::nullopt, LoadFailureKind::kRefused, LoadFailureResponse::kShowErrorPage},
      {"an untrusted certificate", kHome, LoadFailureKind::kCertificate,
       LoadFailureResponse::kShowProgramPage},
  };
  for (const auto& row : rows) {
    WebViewEvents events(app, workspace::workspace_window_spec(), std::string(kHome));
    EXPECT_EQ(events.load_failed(row.url, true, true, row.kind), row.response) << row.name;
  }
  // A window without the rule (the settings page's) keeps the web view's own page.
  auto spec = workspace::workspace_window_spec();
  spec.error_page.reset();
  WebViewEvents plain(app, spec, std::string(kHome));
  EXPECT_EQ(plain.load_failed(kHome, false, true, LoadFailureKind::kRefused),
            LoadFailureResponse::kShowErrorPage);
  EXPECT_FALSE(plain.retry());
}

TEST_F(WebViewEventsTest, KeysAndTheContextMenuFollowTheWindowsRuleAndFailClosed) {
  WebViewEvents workspace_events(app, workspace::workspace_window_spec(), std::string(kHome));
  EXPECT_EQ(workspace_events.browser_key({InputKey::kF5}), BrowserAction::kReload);
  EXPECT_DOUBLE_EQ(workspace_events.zoom_after(BrowserAction::kZoomIn, 1.0), 1.1);
  const std::vector<MenuEntry> menu{MenuEntry::kInspectElement, MenuEntry::kCopy};
  EXPECT_EQ(workspace_events.context_menu(menu), (std::vector<bool>{false, true}));

  // A window without browser keys answers none; without a menu rule the web view's menu stays.
  WebViewEvents plain(app, recording_spec(), std::string(kHome));
  EXPECT_EQ(plain.browser_key({InputKey::kF5}), BrowserAction::kNone);
  EXPECT_DOUBLE_EQ(plain.zoom_after(BrowserAction::kZoomIn, 1.0), 1.0);
  EXPECT_EQ(plain.context_menu(menu), (std::vector<bool>{true, true}));

  // A rule that throws, or answers for other entries, keeps no entry and does nothing.
  auto broken = recording_spec();
  broken.context_menu = [](std::span<const MenuEntry>) { return std::vector<bool>{true}; };
  broken.browser_keys = BrowserKeys{[](const KeyChord&) -> BrowserAction { throw 1; },
                                    [](BrowserAction, double) -> double { throw 1; }};
  WebViewEvents failing(app, broken, std::string(kHome));
  EXPECT_EQ(failing.context_menu(menu), (std::vector<bool>{false, false}));
  EXPECT_EQ(failing.browser_key({InputKey::kF5}), BrowserAction::kNone);
  EXPECT_DOUBLE_EQ(failing.zoom_after(BrowserAction::kZoomIn, 1.5), 1.5);
}

}  // namespace
}  // namespace morvane::platform
