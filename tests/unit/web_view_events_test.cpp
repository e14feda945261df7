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

// The window's rule hears which document a navigation is for, as the web view said it: frames
// load as the page asks and only the top-level document is handed out (the workspace's rule).
TEST_F(WebViewEventsTest, TheRuleIsAskedWithThePlacementTheWebViewReported) {
  struct Row {
    const char* name;
    NavigationReport report;
    bool proceeds;
    std::vector<std::string> opened;
  };
  const Row rows[] = {
      {"a frame a click added elsewhere",
       report("https://partner.example/card", Placement::kFrame, true),
       true,
       {}},
      {"a telephone frame", report("tel:5550100", Placement::kFrame, true), true, {}},
      {"a plain http frame", report("http://partner.example/", Placement::kFrame), false, {}},
      {"a top-level link elsewhere",
       report("https://partner.example/", Placement::kTopLevel, true),
       false,
       {"https://partner.example/"}},
      {"a top-level page of the workspace",
       report("https://workspace.morvane.test/calls", Placement::kTopLevel),
       true,
       {}},
      {"unplaced, clicked elsewhere",
       report("https://partner.example/", Placement::kUnknown, true),
       true,
       {}},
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
  // A frame's navigation is its own: it carries no redirect's gesture and does not take the place
  // of the window's load.
  ASSERT_TRUE(
      events.allow_navigation(report("https://f.example/", Placement::kFrame, false, true)));
  EXPECT_EQ(asked.back(), (Asked{"https://f.example/", false, 2}));
  EXPECT_TRUE(events.allow_top_level_response("https://e.example/"));
  EXPECT_EQ(asked.back(), (Asked{"https://e.example/", true, 1}));
}

// A navigation the web view could not place, let through as a frame's would be, that the web view
// then turns away as the window's own document (its engine's rules, or a scheme it cannot show) is
// judged as the window's, with what started it: a clicked outside link still reaches the desktop.
TEST_F(WebViewEventsTest, WhatTheWebViewTurnedAwayIsJudgedAsTheWindowsOwn) {
  WebViewEvents events(app, workspace::workspace_window_spec(), "https://workspace.morvane.test/");
  events.input();
  ASSERT_TRUE(
      events.allow_navigation(report("https://partner.example/", Placement::kUnknown, true)));
  EXPECT_TRUE(app.opener.opened.empty());
  EXPECT_EQ(events.load_failed("https://partner.example/", false, true),
            LoadFailureResponse::kKeepPage);
  EXPECT_EQ(app.opener.opened, std::vector<std::string>{"https://partner.example/"});

  // A redirect of the workspace's own page to elsewhere, turned away: the redirect's target is
  // what is judged, and the failed page shows no error.
  app.opener.opened.clear();
  events.load_started();
  events.input();
  ASSERT_TRUE(events.allow_navigation(
      report("https://workspace.morvane.test/out", Placement::kUnknown, true)));
  ASSERT_TRUE(events.allow_navigation(
      report("tel:5550100", Placement::kUnknown, false, /*redirect=*/true)));
  EXPECT_EQ(events.load_failed("https://workspace.morvane.test/out", false, true),
            LoadFailureResponse::kKeepPage);
  EXPECT_EQ(app.opener.opened, std::vector<std::string>{"tel:5550100"});

  // One the response rule refused was judged then, and is not handed out twice.
  app.opener.opened.clear();
  events.load_started();
  ASSERT_TRUE(events.allow_navigation(report("https://other.example/", Placement::kUnknown)));
  EXPECT_FALSE(events.allow_top_level_response("https://other.example/"));
  EXPECT_EQ(events.load_failed("https://other.example/", false, true),
            LoadFailureResponse::kKeepPage);
  EXPECT_EQ(app.opener.opened, std::vector<std::string>{"https://other.example/"});
}

TEST_F(WebViewEventsTest, ACommittedDocumentTheWindowWouldNeverLoadIsLeft) {
  struct Row {
    const char* name;
    std::string_view url;
    bool can_go_back;
    CommitResponse response;
  };
  const Row rows[] = {
      {"the workspace", "https://workspace.morvane.test/calls", true, CommitResponse::kKeep},
      {"an inline frame's address", "about:srcdoc", true, CommitResponse::kGoBack},
      {"elsewhere, nothing before", "https://partner.example/", false,
       CommitResponse::kLoadHomePage},
  };
  WebViewEvents events(app, workspace::workspace_window_spec(), "https://workspace.morvane.test/");
  for (const auto& row : rows) {
    EXPECT_EQ(events.committed(row.url, row.can_go_back), row.response) << row.name;
  }
  WebViewEvents unruled(app, WindowSpec{}, "morvane://localhost/index.html");
  EXPECT_EQ(unruled.committed("https://partner.example/", true), CommitResponse::kKeep);
}

// Only the workspace's top-level document may download. A web view that does not say which
// document asked has it placed by where the documents last went.
TEST_F(WebViewEventsTest, ADownloadIsTheTopLevelDocumentsOnlyWhereTheWebViewSaysOrItFollows) {
  const std::string page = "https://workspace.morvane.test/calls";
  const DownloadRequest wanted{page, false, "https://workspace.morvane.test/report.pdf",
                               "report.pdf"};
  WebViewEvents events(app, workspace::workspace_window_spec(), "https://workspace.morvane.test/");
  EXPECT_TRUE(events.download(wanted, Placement::kTopLevel).allowed);
  EXPECT_EQ(events.download(wanted, Placement::kTopLevel).file_name, "report.pdf");
  EXPECT_FALSE(events.download(wanted, Placement::kFrame).allowed);
  // Where it cannot say: nothing has gone there yet, so it is nobody's.
  EXPECT_FALSE(events.download(wanted, Placement::kUnknown).allowed);
  ASSERT_TRUE(events.allow_navigation(
      report("https://workspace.morvane.test/report.pdf", Placement::kTopLevel)));
  EXPECT_TRUE(events.download(wanted, Placement::kUnknown).allowed);
  // A frame that has gone there since makes it a frame's.
  ASSERT_TRUE(events.allow_navigation(
      report("https://workspace.morvane.test/report.pdf", Placement::kFrame)));
  EXPECT_FALSE(events.download(wanted, Placement::kUnknown).allowed);
  // A window without a download rule downloads nothing.
  WebViewEvents unruled(app, WindowSpec{}, "morvane://localhost/index.html");
  EXPECT_FALSE(unruled.download(wanted, Placement::kTopLevel).allowed);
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

// A system scheme a frame (or the page) would have the system start goes by the workspace's
// outside-link rule and its bound: telephone and mail links the user clicked go to the desktop,
// once per gesture; a scheme of the system's own settings or search never does.
TEST_F(WebViewEventsTest, AnExternalSchemeGoesByTheWindowsRuleAndBound) {
  struct Row {
    const char* name;
    std::vector<std::pair<std::string, bool>> launches;  // URL, started by a gesture
    std::vector<std::string> opened;
  };
  const Row rows[] = {
      {"a clicked telephone link", {{"tel:5550100", true}}, {"tel:5550100"}},
      {"a clicked mail link", {{"mailto:desk@example.org", true}}, {"mailto:desk@example.org"}},
      {"the system's settings", {{"ms-settings:privacy", true}}, {}},
      {"the system's search", {{"search-ms:query=invoice", true}}, {}},
      {"a scheme of another program", {{"zoommtg://join", true}}, {}},
      {"two from one click", {{"tel:5550100", true}, {"tel:5550199", true}}, {"tel:5550100"}},
  };
  for (const auto& row : rows) {
    WebViewEvents events(app, workspace::workspace_window_spec(),
                         "https://workspace.morvane.test/");
    events.input();
    app.opener.opened.clear();
    for (const auto& [url, gesture] : row.launches) events.external_scheme(url, gesture);
    EXPECT_EQ(app.opener.opened, row.opened) << row.name;
  }
  // A window without a rule hands nothing out.
  WebViewEvents ruleless(app, WindowSpec{}, "https://workspace.morvane.test/");
  app.opener.opened.clear();
  ruleless.external_scheme("tel:5550100", true);
  EXPECT_TRUE(app.opener.opened.empty());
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
  events.page_committed();  // the program's page itself
  EXPECT_EQ(events.retry(), std::string(saved));
  EXPECT_TRUE(events.network_changed(true));
  EXPECT_FALSE(events.network_changed(false));

  // The retry fails too: the page stays, the pause grows; a load stopped on purpose changes
  // nothing of it.
  ASSERT_EQ(events.load_failed(saved, false, true, LoadFailureKind::kTimedOut),
            LoadFailureResponse::kShowProgramPage);
  EXPECT_EQ(events.program_page()->retry_after, std::chrono::milliseconds(4000));
  events.page_committed();
  EXPECT_EQ(events.load_failed(saved, false, true, LoadFailureKind::kCancelled),
            LoadFailureResponse::kKeepPage);
  EXPECT_EQ(events.retry(), std::string(saved));

  // The page is back: nothing stands in, and the next failure starts the row over.
  events.page_committed();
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
