// The glue between WebView2's events and the core, driven through a stand-in of the WebView2
// interfaces (no runtime under Wine): what the host asks the window's rules, what it cancels,
// what a web message becomes, where a reply goes, what the local page's host answers.
#include "backends/win32/web_view_host.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <stdexcept>
#include <thread>

#include "backends/win32/bridge_script.hpp"
#include "backends/win32/local_page.hpp"
#include "backends/win32/win32_text.hpp"
#include "platform/common/packaged_page.hpp"
#include "platform/common/web_message.hpp"
#include "platform/web_view_allowances.hpp"
#include "support/fake_platform.hpp"
#include "support/temp_dir.hpp"
#include "win32/webview2_stand_in.hpp"
#include "workspace/workspace_window.hpp"

namespace morvane::backends::win32 {
namespace {

namespace fs = std::filesystem;
using platform::App;
using platform::CommandCall;
using platform::ContentKind;
using platform::Error;
using platform::NavigationRequest;
using platform::PermissionAnswer;
using platform::PermissionKind;
using platform::Reply;
using platform::WindowSpec;
using test_support::webview2::Controller;
using test_support::webview2::Environment;
using test_support::webview2::Later;
using test_support::webview2::make;
using test_support::webview2::WebView;

// The policy as the window is given it, without a hash. The host serves the packaged page under
// this policy with a 'sha256-' source added to script-src, so tests of the served header compute
// the longer form instead of comparing with this text.
constexpr std::string_view kPolicy = "default-src 'self'; script-src 'self'; object-src 'none'";
// A message's source is compared with the committed document's URL, so this text has to be exactly
// what ready() commits. The same page with "#section" or "?again" added already counts as another
// address.
const std::string kPage = "http://morvane.localhost/index.html";

// Runs the loop's messages until `done` holds; a wait that never ends is the test run's time-out.
template <class Done>
void pump_until(Done&& done) {
  // The condition is looked at before each wait, so one that already holds returns without
  // touching the queue. GetMessageW gives 0 for WM_QUIT and -1 for an error; either ends the wait
  // with the condition unmet, and the expectations after the call have to notice that.
  while (!done()) {
    MSG message;
    if (GetMessageW(&message, nullptr, 0, 0) <= 0) return;
    DispatchMessageW(&message);
  }
}

// One question put to a window's rule, copied out of the request because the URL there is a view
// that may not outlive the call. Defaulted equality lets a test compare a whole vector of
// questions, so a question too many or in the wrong order fails too. PrintTo is found by
// GoogleTest and makes such a failure readable.
struct Asked {
  std::string url;
  bool user_gesture;
  std::uint64_t input_count;
  bool operator==(const Asked&) const = default;
  friend void PrintTo(const Asked& asked, std::ostream* out) {
    *out << asked.url << (asked.user_gesture ? " by a gesture" : " without a gesture")
         << " under input " << asked.input_count;
  }
};

class WebViewHostTest : public ::testing::Test {
 protected:
  // The parent is a message-only window of the system's STATIC class: nothing is shown and no
  // class has to be registered, yet the host has a real HWND to live under.
  WebViewHostTest() {
    parent_ =
        CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    spec.label = "desktop";
    spec.content = {ContentKind::kPackaged, "index.html"};
    spec.accept_drops = false;
    // The address decides the rule's answer: "throws" in it raises, "refused" in it is turned
    // down, anything else is allowed. The question is recorded before the throw, so a rule that
    // fails still shows up in `asked`.
    spec.allow_navigation = [this](App&, const NavigationRequest& request) {
      asked.push_back({std::string(request.url), request.user_gesture, request.input_count});
      if (request.url.find("throws") != std::string_view::npos) throw std::runtime_error("rule");
      return request.url.find("refused") == std::string_view::npos;
    };
    // It returns nothing, so the application cannot permit a window here. The request is recorded
    // before the throw, as in the navigation rule.
    spec.on_new_window = [this](App&, const NavigationRequest& request) {
      new_windows.push_back({std::string(request.url), request.user_gesture, request.input_count});
      if (request.url.find("throws") != std::string_view::npos) throw std::runtime_error("rule");
    };
    // As the application takes them: a message that is not a call is one that vouches for nothing.
    hooks.message = [this](std::optional<CommandCall> call, std::function<void(Reply)> respond) {
      // A message that is not a call becomes a default CommandCall: empty name, empty arguments
      // and no caller to vouch for. It still gets the responder, so a test can check that
      // answering it sends nothing.
      CommandCall made = call.value_or(CommandCall{});
      made.respond = std::move(respond);
      calls.push_back(std::move(made));
    };
    hooks.on_failed = [this](const Error& error) { failures.push_back(error.message); };
    hooks.content_security_policy = std::string(kPolicy);
  }
  // The host goes first because its web view is parented to this window. Left to the members' own
  // destruction, it would still exist when DestroyWindow runs, since that comes after this body.
  ~WebViewHostTest() override {
    host.reset();
    DestroyWindow(parent_);
  }

  // On a second call the new host is constructed before the assignment destroys the old one, so
  // for a moment both exist. Tests that need the old one gone beforehand call host.reset()
  // themselves.
  void build(const std::string& url = kPage) {
    host = std::make_unique<WebViewHost>(environment.get(), parent_, app, spec, url, hooks);
  }
  // A host whose web view is ready and shows `url`: its scripts in place, its first navigation
  // asked for, judged and committed, as the runtime would go through them. What the rule was asked
  // on the way is forgotten.
  WebView& ready(const std::string& url = kPage) {
    build(url);
    auto made = environment->finish();
    Later::settle();
    asked.clear();
    return *made->view;
  }

  test_support::FakeApp app;
  test_support::webview2::ComRef<Environment> environment = make<Environment>();
  HWND parent_ = nullptr;
  WindowSpec spec;
  WebViewHost::Hooks hooks;
  std::vector<Asked> asked;
  std::vector<Asked> new_windows;
  std::vector<CommandCall> calls;
  std::vector<std::string> failures;
  std::unique_ptr<WebViewHost> host;
};

// A path gives the same address with or without its leading slash. The origin has a single form,
// plain http, so https on the same host is not the local page. The .localhost ending matters
// because Chromium treats such names as trustworthy even over plain http.
TEST(LocalPage, IsPlainHttpOnItsReservedHost) {
  EXPECT_EQ(local_page_url("/index.html"), "http://morvane.localhost/index.html");
  EXPECT_EQ(local_page_url("index.html"), "http://morvane.localhost/index.html");
  const auto origin = local_page_origin();
  ASSERT_EQ(origin.forms.size(), 1U);
  EXPECT_EQ(origin.forms[0].scheme, "http");
  EXPECT_EQ(origin.forms[0].host, "morvane.localhost");
  EXPECT_TRUE(kLocalPageHost.ends_with(".localhost"));
}

// Creation of a web view is asynchronous, so the host has to remember what it is told in the
// meantime and apply it when the controller arrives. The second half repeats the calls on a ready
// web view, where they take effect at once, and the end checks that closing undoes each
// subscription.
TEST_F(WebViewHostTest, WhatWasAskedBeforeTheWebViewWasReadyIsCarriedOutOnceItIs) {
  spec.initialization_script = "document.title='lookup';";
  build();
  const RECT client{1, 2, 301, 402};
  host->set_bounds(client);
  host->set_visible(false);
  host->move_focus();
  // This replaces the address the host was built with: the first and only navigation seen below is
  // later.html, and kPage is not loaded on the way.
  host->navigate("http://morvane.localhost/later.html");
  ASSERT_TRUE(environment->creating());
  ASSERT_EQ(environment->parents, std::vector<HWND>{parent_});

  auto controller = environment->finish();
  WebView& view = *controller->view;
  // Nothing is loaded until the runtime has said both scripts are in place.
  EXPECT_TRUE(view.navigations.empty()) << "navigated before the bridge was in place";
  Later::settle();
  // Two script additions, the bridge and the window's own, had completed when Navigate was first
  // called. A navigation started earlier could create a document in which the bridge is missing,
  // and its calls would then have no way to the program.
  EXPECT_EQ(view.completions_at_first_navigation, 2U);
  ASSERT_TRUE(controller->bounds.has_value());
  EXPECT_EQ(controller->bounds->right, 301);
  EXPECT_EQ(controller->bounds->bottom, 402);
  EXPECT_EQ(controller->visible, false);
  EXPECT_EQ(controller->focus_moves, 1);
  EXPECT_EQ(controller->external_drops, false);
  EXPECT_EQ(view.navigations, std::vector<std::string>{"http://morvane.localhost/later.html"});
  EXPECT_TRUE(view.subscribed());
  // There is no slash before the wildcard, so addresses with a port match as well. It also lets
  // longer host names through, which is why the handler has to check the host itself.
  EXPECT_EQ(view.filters, std::vector<std::string>{"http://morvane.localhost*"});
  // The bridge first, then the window's own script, each for the top-level document only.
  ASSERT_EQ(view.scripts.size(), 2U);
  EXPECT_EQ(view.scripts[0], bridge_script());
  EXPECT_NE(view.scripts[0].find("chrome.webview"), std::string::npos);
  EXPECT_EQ(view.scripts[1], top_level_only("document.title='lookup';"));
  // WebView2 runs added scripts in frames too. The wrapper's first statement leaves at once when
  // the window is not the top one, so a frame's document gets neither the bridge nor the window's
  // script.
  for (const auto& script : view.scripts) {
    EXPECT_TRUE(script.starts_with("(function () {\nif (window !== window.top) return;\n"));
  }

  // From here the web view exists, so nothing is queued: the values are read straight after the
  // calls, with no settle() between.
  host->set_bounds(RECT{0, 0, 10, 20});
  host->set_visible(true);
  host->move_focus();
  host->parent_moved();
  host->navigate("http://morvane.localhost/again.html");
  EXPECT_EQ(controller->bounds->right, 10);
  EXPECT_EQ(controller->visible, true);
  EXPECT_EQ(controller->focus_moves, 2);
  EXPECT_EQ(controller->parent_moves, 1);
  EXPECT_EQ(view.navigations.back(), "http://morvane.localhost/again.html");

  host.reset();
  EXPECT_TRUE(controller->closed);
  // These counts cover each event this window subscribes to, 13 on the web view and 1 on its
  // controller. Subscribing to one more event changes them. The window has no dialog title, so
  // ScriptDialogOpening is not among them.
  EXPECT_EQ(view.removed_handlers, 13);
  EXPECT_EQ(controller->removed_handlers, 1);
  EXPECT_FALSE(view.subscribed());
}

// The counterpart of the test above for the other settings: no script of the window's own, drops
// accepted, and no navigate() before readiness, so the address given at construction is the one
// loaded.
TEST_F(WebViewHostTest, WithoutAnInitializationScriptOnlyTheBridgeIsAdded) {
  spec.accept_drops = true;
  build();
  auto controller = environment->finish();
  Later::settle();
  EXPECT_EQ(controller->view->scripts, std::vector<std::string>{bridge_script()});
  EXPECT_EQ(controller->external_drops, true);
  // Shown first: the page it was built with.
  EXPECT_EQ(controller->view->navigations, std::vector<std::string>{kPage});
}

// Whether the user caused a navigation is settled when it starts and remembered under its id; a
// redirect takes the remembered value and what it reports itself is ignored. Otherwise a script's
// navigation could gain a gesture merely by being redirected.
TEST_F(WebViewHostTest, TopLevelNavigationsAskTheRuleAndRefusedOnesAreCancelled) {
  WebView& view = ready();
  struct Row {
    const char* name;
    std::string url;
    bool user, redirected;
    UINT64 id;
    Asked asked;
    bool cancelled;
  };
  // The rows share one web view and depend on their order. Id 1 starts with a gesture, so its
  // redirect is asked as true although it reports false. Id 3 starts without one, so its redirect
  // is asked as false although it reports true. Id 9 has no start on record and counts as without
  // a gesture.
  const Row rows[] = {
      {"a click to an allowed page",
       "https://a.test/1",
       true,
       false,
       1,
       {"https://a.test/1", true, 0},
       false},
      {"its redirect carries the click",
       "https://a.test/2",
       false,
       true,
       1,
       {"https://a.test/2", true, 0},
       false},
      {"a refused page is cancelled",
       "https://refused.test/",
       true,
       false,
       2,
       {"https://refused.test/", true, 0},
       true},
      {"a script's navigation",
       "https://a.test/3",
       false,
       false,
       3,
       {"https://a.test/3", false, 0},
       false},
      {"its redirect carries no gesture, whatever it reports",
       "https://a.test/4",
       true,
       true,
       3,
       {"https://a.test/4", false, 0},
       false},
      {"a refused redirect is cancelled",
       "https://refused.test/r",
       false,
       true,
       3,
       {"https://refused.test/r", false, 0},
       true},
      {"a redirect of no navigation seen carries no gesture",
       "https://a.test/5",
       true,
       true,
       9,
       {"https://a.test/5", false, 0},
       false},
      {"a rule that fails refuses",
       "https://throws.test/",
       true,
       false,
       10,
       {"https://throws.test/", true, 0},
       true},
  };
  for (const auto& row : rows) {
    asked.clear();
    EXPECT_EQ(view.navigation_starting(row.url, row.user, row.redirected, row.id), row.cancelled)
        << row.name;
    EXPECT_EQ(asked, std::vector<Asked>{row.asked}) << row.name;
  }
}

// The address contains "refused", which the fixture's rule would turn down, so its passing shows
// that no rule is in force.
TEST_F(WebViewHostTest, WithoutARuleEveryNavigationProceeds) {
  spec.allow_navigation = nullptr;
  WebView& view = ready();
  EXPECT_FALSE(view.navigation_starting("https://refused.test/", true));
}

// Two conditions must meet before the host goes back: the committed document is an error page, and
// `loads` turns its URL down. The first commit fails the second condition, the third commit fails
// the first, and only the data: address meets both, so the count stops at 1.
TEST_F(WebViewHostTest, AnErrorPageAtAUrlTheWindowWouldNotLoadGoesBack) {
  spec.loads = [](App&, std::string_view url) { return url.starts_with("http://morvane."); };
  WebView& view = ready();
  view.commit("http://morvane.localhost/missing", true);
  EXPECT_EQ(view.go_backs, 0);
  view.commit("data:text/html,x", true);
  EXPECT_EQ(view.go_backs, 1);
  view.commit("https://elsewhere.test/", false);
  EXPECT_EQ(view.go_backs, 1);
}

// The caller's URL is the source the web view reports, never something the message claims: a call
// with a "url" member of its own is not accepted as a call at all. Comparing the source with the
// committed URL then decides whether the call is from the current document.
TEST_F(WebViewHostTest, AWebMessageBecomesACallWithTheCallerTheWebViewReported) {
  WebView& view = ready();
  // The arguments travel as JSON text inside the JSON message, so they are unwrapped once:
  // "{\"a\":1}" in the message reaches the application as {"a":1}.
  const std::string call_text = R"({"id":5,"command":"desktop_status","args":"{\"a\":1}"})";
  struct Row {
    const char* name;
    std::string source;
    std::optional<std::string> text;
    std::string command, args;
    std::optional<std::string> document_url;
    bool top_level, current;
  };
  const Row rows[] = {
      {"the committed document's call", kPage, call_text, "desktop_status", R"({"a":1})", kPage,
       true, true},
      {"a call from another URL than the committed one", "http://morvane.localhost/old.html",
       call_text, "desktop_status", R"({"a":1})", "http://morvane.localhost/old.html", true, false},
      {"a message that is not a call", kPage, "desktop_status", "", "", std::nullopt, false, false},
      {"a message that is not text", kPage, std::nullopt, "", "", std::nullopt, false, false},
      {"a call with a member more", kPage, R"({"id":5,"command":"quit_app","args":"{}","url":"x"})",
       "", "", std::nullopt, false, false},
  };
  for (const auto& row : rows) {
    calls.clear();
    view.message(row.source, row.text);
    // Even a message that cannot be read yields exactly one call, with an empty name and no
    // document, so that the application gets to refuse it.
    ASSERT_EQ(calls.size(), 1U) << row.name;
    const auto& call = calls[0];
    EXPECT_EQ(call.name, row.command) << row.name;
    EXPECT_EQ(call.args_json, row.args) << row.name;
    EXPECT_EQ(call.caller.document_url, row.document_url) << row.name;
    EXPECT_EQ(call.caller.top_level_document, row.top_level) << row.name;
    EXPECT_EQ(call.caller.current_document, row.current) << row.name;
  }
}

TEST_F(WebViewHostTest, ACallSpeaksForTheWindowOnlyFromTheDocumentItShows) {
  // Built by hand instead of through ready(), because the first check needs a web view in which no
  // document has been committed. Without settle() the first navigation has not happened yet.
  build();
  auto controller = environment->finish();
  WebView& view = *controller->view;
  const std::string text = R"({"id":1,"command":"c","args":"{}"})";
  // Sends the same call from the given source and tells whether it counted as the current
  // document's. at(0) throws when no call arrived, which fails the test instead of reading past
  // the end of the vector.
  const auto current = [&](const std::string& source) {
    calls.clear();
    view.message(source, text);
    return calls.at(0).caller.current_document;
  };
  EXPECT_FALSE(current(kPage)) << "nothing committed yet";
  view.commit(kPage);
  EXPECT_TRUE(current(kPage));
  // A fragment change keeps the document but gives it a new URL, so the host has to follow it: the
  // address with "#section" is now the current one, and the old address no longer is.
  view.same_document(kPage + "#section");
  EXPECT_TRUE(current(kPage + "#section")) << "the same document under its new URL";
  EXPECT_FALSE(current(kPage)) << "the URL it had";
  // The same address as a real page, but committed as an error page. The URL alone is therefore
  // not enough to make a document the current one.
  view.commit(kPage, true);
  EXPECT_FALSE(current(kPage)) << "an error page speaks for nobody";
  view.commit(kPage);
  EXPECT_TRUE(current(kPage));
  view.process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED);
  EXPECT_FALSE(current(kPage)) << "its process is gone";
}

// A reply is tied to the document that made the call. Four messages are sent up front, with ids 7,
// 8 and 9 and one that has none, and are then answered under different conditions: on the loop's
// thread, from a worker, without an id, after a navigation, and after the host is gone.
TEST_F(WebViewHostTest, RepliesGoToTheCallingDocumentOnly) {
  WebView& view = ready();
  view.message(kPage, R"({"id":7,"command":"c","args":"{}"})");
  view.message(kPage, R"({"id":8,"command":"c","args":"{}"})");
  view.message(kPage, R"({"id":9,"command":"c","args":"{}"})");
  view.message(kPage, "not a call");
  ASSERT_EQ(calls.size(), 4U);

  calls[0].respond(Reply("null"));
  EXPECT_EQ(view.posted,
            std::vector<std::string>{platform::common::web_message_reply(7, Reply("null"))});
  // From a worker: carried to the loop's thread, then sent.
  std::thread worker(
      [&] { calls[1].respond(std::unexpected(std::string("Command not allowed"))); });
  // The worker is joined before any message is pumped, so a responder that waited for the loop's
  // thread would hang here. It has to hand the reply over and return; pump_until then lets the
  // loop send it.
  worker.join();
  pump_until([&] { return view.posted.size() == 2; });
  EXPECT_EQ(view.posted[1], platform::common::web_message_reply(
                                8, std::unexpected(std::string("Command not allowed"))));
  // A message without an id has nobody to answer.
  calls[3].respond(std::unexpected(std::string("Command not allowed")));
  EXPECT_EQ(view.posted.size(), 2U);
  // Once the window shows another document, the reply has nobody to go to.
  view.commit("http://morvane.localhost/index.html?again");
  calls[2].respond(Reply("null"));
  EXPECT_EQ(view.posted.size(), 2U);
  // Nor once the host is gone.
  auto late = std::move(calls[2].respond);
  // The responder was moved out first because the application may keep one longer than the window
  // lives. Called now, it has to find out that its host is gone without touching it.
  host.reset();
  late(Reply("null"));
  EXPECT_EQ(view.posted.size(), 2U);
}

// `handled` set with no window supplied tells WebView2 to open none. It has to be set whatever the
// application does: when its handler throws, as in the third row, and when it has no handler, as
// at the end.
TEST_F(WebViewHostTest, EveryNewWindowIsReportedAndDenied) {
  WebView& view = ready();
  struct Row {
    const char* name;
    std::string url;
    bool user;
  };
  const Row rows[] = {
      {"a click", "https://elsewhere.test/", true},
      {"a script", "mailto:a@b.test", false},
      {"a rule that fails", "https://throws.test/", true},
  };
  for (const auto& row : rows) {
    new_windows.clear();
    EXPECT_TRUE(view.new_window(row.url, row.user)->handled) << row.name;
    const std::vector<Asked> reported{Asked{row.url, row.user, 0}};
    EXPECT_EQ(new_windows, reported) << row.name;
  }
  spec.on_new_window = nullptr;
  // The first host is released before the next is built with the changed spec, so the two are not
  // alive together.
  host.reset();
  WebView& plain = ready();
  EXPECT_TRUE(plain.new_window("https://elsewhere.test/", true)->handled);
}

// The request is held open by a deferral, so the application may answer long after the event has
// returned. The first answer sets the state and completes the deferral; further answers must do
// neither, because a deferral is to be completed once.
TEST_F(WebViewHostTest, PermissionRequestsAreAskedByKindAndWaitForTheAnswer) {
  struct Question {
    PermissionKind kind;
    std::string page;
    PermissionAnswer answer;
  };
  std::vector<Question> questions;
  // The lambda refers to a local vector that is gone before the fixture destroys the host, so no
  // request may arrive after the test body ends.
  spec.on_permission_request = [&](App&, PermissionKind kind, std::string_view page,
                                   PermissionAnswer answer) {
    questions.push_back({kind, std::string(page), std::move(answer)});
  };
  WebView& view = ready();
  struct Row {
    const char* name;
    COREWEBVIEW2_PERMISSION_KIND asked;
    PermissionKind kind;
    bool granted;
  };
  // Kinds without a counterpart of their own, here the clipboard and the unknown one, are still
  // put to the application, as kOther. They are neither dropped nor granted by the host.
  const Row rows[] = {
      {"microphone", COREWEBVIEW2_PERMISSION_KIND_MICROPHONE, PermissionKind::kMicrophone, true},
      {"camera", COREWEBVIEW2_PERMISSION_KIND_CAMERA, PermissionKind::kCamera, false},
      {"location", COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION, PermissionKind::kLocation, true},
      {"notifications", COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS, PermissionKind::kNotifications,
       true},
      {"clipboard", COREWEBVIEW2_PERMISSION_KIND_CLIPBOARD_READ, PermissionKind::kOther, false},
      {"unknown", COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION, PermissionKind::kOther, false},
  };
  for (const auto& row : rows) {
    questions.clear();
    auto args = view.permission(row.asked);
    ASSERT_EQ(questions.size(), 1U) << row.name;
    EXPECT_EQ(questions[0].kind, row.kind) << row.name;
    EXPECT_EQ(questions[0].page, kPage) << row.name;
    ASSERT_TRUE(args->deferral) << row.name;
    EXPECT_EQ(args->deferral->completions, 0) << row.name << ": waits for the answer";
    questions[0].answer(row.granted);
    questions[0].answer(!row.granted);  // a second answer changes nothing
    EXPECT_EQ(args->state, row.granted ? COREWEBVIEW2_PERMISSION_STATE_ALLOW
                                       : COREWEBVIEW2_PERMISSION_STATE_DENY)
        << row.name;
    EXPECT_EQ(args->deferral->completions, 1) << row.name;
  }
  // An answer dropped without a word is a refusal.
  auto dropped = view.permission(COREWEBVIEW2_PERMISSION_KIND_CAMERA);
  // Clearing the vector destroys the one copy of the answer. Its destruction has to count as "no"
  // and complete the deferral, or the page would wait for ever.
  questions.clear();
  EXPECT_EQ(dropped->state, COREWEBVIEW2_PERMISSION_STATE_DENY);
  EXPECT_EQ(dropped->deferral->completions, 1);
}

// With nobody to ask, the decision is made inside the event, so no deferral is taken.
TEST_F(WebViewHostTest, WithoutAPermissionHandlerEveryRequestIsDenied) {
  WebView& view = ready();
  auto args = view.permission(COREWEBVIEW2_PERMISSION_KIND_MICROPHONE);
  EXPECT_EQ(args->state, COREWEBVIEW2_PERMISSION_STATE_DENY);
  EXPECT_FALSE(args->deferral);
}

struct PageQuestion {
  std::string title;
  std::string text;
  bool with_cancel;
  std::function<void(bool)> answer;
};

// Giving the window a dialog title is what switches the page's alert, confirm and leave questions
// over to hooks.question. The page is held by a deferral until the answer comes, and as with
// permissions only the first answer counts.
TEST_F(WebViewHostTest, ThePagesQuestionsAreAskedUnderTheProgramsTitle) {
  spec.script_dialog_title = "Morvane Desktop";
  std::vector<PageQuestion> questions;
  hooks.question = [&](const std::string& title, const std::string& text, bool with_cancel,
                       std::function<void(bool)> answer) {
    questions.push_back({title, text, with_cancel, std::move(answer)});
  };
  WebView& view = ready();
  // WebView2's own dialogs, titled with the page's address, are off.
  EXPECT_EQ(view.settings->default_script_dialogs, false);
  struct Row {
    const char* name;
    COREWEBVIEW2_SCRIPT_DIALOG_KIND kind;
    bool with_cancel;
    bool answer;
    bool accepted;
  };
  // A notice has no Cancel button. For the others the user's answer is passed on as it is, so
  // Cancel on a confirmation leaves `accepted` false and the page's confirm() returns false.
  const Row rows[] = {
      {"a confirmation, OK", COREWEBVIEW2_SCRIPT_DIALOG_KIND_CONFIRM, true, true, true},
      {"a confirmation, Cancel", COREWEBVIEW2_SCRIPT_DIALOG_KIND_CONFIRM, true, false, false},
      {"a notice", COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT, false, true, true},
      {"leaving the page, OK", COREWEBVIEW2_SCRIPT_DIALOG_KIND_BEFOREUNLOAD, true, true, true},
  };
  for (const auto& row : rows) {
    questions.clear();
    auto args = view.script_dialog(row.kind, "Save your work first. Quit Morvane?");
    ASSERT_TRUE(args->deferral) << row.name << ": the page waits for the answer";
    // Asked once the event has returned, never inside it.
    EXPECT_TRUE(questions.empty()) << row.name;
    // The question comes through the message loop. A dialog runs a loop of its own, and doing that
    // inside a WebView2 event handler would block the events that follow.
    pump_until([&] { return !questions.empty(); });
    ASSERT_EQ(questions.size(), 1U) << row.name;
    EXPECT_EQ(questions[0].title, "Morvane Desktop") << row.name;
    EXPECT_EQ(questions[0].text, "Save your work first. Quit Morvane?") << row.name;
    EXPECT_EQ(questions[0].with_cancel, row.with_cancel) << row.name;
    EXPECT_EQ(args->deferral->completions, 0) << row.name;
    questions[0].answer(row.answer);
    questions[0].answer(!row.answer);  // a second answer changes nothing
    EXPECT_EQ(args->accepted, row.accepted) << row.name;
    EXPECT_EQ(args->deferral->completions, 1) << row.name;
  }
  // A question for text is not asked: the page gets nothing back, at once.
  auto prompt = view.script_dialog(COREWEBVIEW2_SCRIPT_DIALOG_KIND_PROMPT, "Your name?");
  EXPECT_FALSE(prompt->deferral);
  EXPECT_FALSE(prompt->accepted);
}

// A question hook alone changes nothing; the title decides. The setting has no value here, meaning
// the host did not touch it, and the event has no handler, so WebView2 shows its own dialogs.
TEST_F(WebViewHostTest, AWindowWithoutADialogTitleLeavesQuestionsToTheWebView) {
  bool questioned = false;
  hooks.question = [&](const std::string&, const std::string&, bool, std::function<void(bool)>) {
    questioned = true;
  };
  WebView& view = ready();
  EXPECT_FALSE(view.settings->default_script_dialogs.has_value());
  EXPECT_FALSE(view.on_ScriptDialogOpening);
  auto args = view.script_dialog(COREWEBVIEW2_SCRIPT_DIALOG_KIND_CONFIRM, "Continue?");
  EXPECT_FALSE(args->deferral);
  EXPECT_FALSE(questioned);
}

// Requests to the reserved host are answered from the packaged files, each with its exact headers
// and body. Whatever the package does not name gets an empty 404, so a wrong path does not reach
// the network either.
TEST_F(WebViewHostTest, TheLocalPagesHostIsAnsweredFromThePackagedPage) {
  WebView& view = ready();
  const auto policy = platform::common::policy_with_script_hash(kPolicy);
  ASSERT_NE(policy.find("script-src 'self' 'sha256-"), std::string::npos);
  auto page = test_support::read_file(fs::path(MORVANE_UI_DIR) / "index.html");
  const std::string root = "<html lang=\"en\">";
  // The served page differs from the file in one place: its root element gains data-platform. If
  // the file's root element were written differently, find() would give npos and replace() would
  // throw, failing the test here.
  page.replace(page.find(root), root.size(), "<html lang=\"en\" data-platform=\"windows\">");
  struct Row {
    const char* name;
    std::string url;
    int status;
    std::string headers;
    std::string body;
  };
  // The path is compared as written. Port, query and fragment are left out of the comparison, so
  // ":8080/index.html?a=1#b" is the page, while "/index%2Ehtml" is not decoded and "/" does not
  // stand for index.html. Only the page carries the policy header.
  const Row rows[] = {
      {"the page, with its policy", "http://morvane.localhost/index.html", 200,
       "Content-Type: text/html\r\nContent-Security-Policy: " + policy + "\r\n", page},
      {"the script", "http://morvane.localhost/app.js", 200, "Content-Type: text/javascript\r\n",
       test_support::read_file(fs::path(MORVANE_UI_DIR) / "app.js")},
      {"the style sheet", "http://morvane.localhost/styles.css", 200, "Content-Type: text/css\r\n",
       test_support::read_file(fs::path(MORVANE_UI_DIR) / "styles.css")},
      {"the icon", "http://morvane.localhost/icon.png", 200, "Content-Type: image/png\r\n",
       test_support::read_file(fs::path(MORVANE_UI_DIR) / "icon.png")},
      {"any port, query and fragment", "http://morvane.localhost:8080/index.html?a=1#b", 200,
       "Content-Type: text/html\r\nContent-Security-Policy: " + policy + "\r\n", page},
      {"another path", "http://morvane.localhost/secret.txt", 404, "", ""},
      {"the root", "http://morvane.localhost/", 404, "", ""},
      {"an escaped path", "http://morvane.localhost/index%2Ehtml", 404, "", ""},
  };
  for (const auto& row : rows) {
    const auto response = view.resource(row.url);
    ASSERT_TRUE(response) << row.name;
    EXPECT_EQ(response->status, row.status) << row.name;
    EXPECT_EQ(morvane::backends::win32::narrow(response->headers), row.headers) << row.name;
    EXPECT_EQ(response->body, row.body) << row.name;
  }
  // The filter's wildcard matches longer hosts too; they are left to the network.
  for (const std::string other :
       {"http://morvane.localhost.evil.test/index.html", "https://morvane.localhost/index.html"}) {
    // No response object means the request is left alone, unlike a 404, which is an answer. The
    // first address fails by its host, the second by its scheme.
    EXPECT_FALSE(view.resource(other)) << other;
  }
}

TEST_F(WebViewHostTest, AWindowOfAnotherPageOrWithoutAPolicyServesNothingThere) {
  struct Row {
    const char* name;
    ContentKind content;
    std::string policy;
  };
  // Each row lacks one of the two things needed to serve the page: the first has a policy but
  // remote content, the second packaged content but no policy. The reserved host still answers
  // 404, so such a request does not go out to the network.
  const Row rows[] = {
      {"a remote page's window", ContentKind::kRemote, std::string(kPolicy)},
      {"the page without a policy", ContentKind::kPackaged, ""},
  };
  for (const auto& row : rows) {
    spec.content.kind = row.content;
    hooks.content_security_policy = row.policy;
    host.reset();
    WebView& view = ready("https://workspace.morvane.test/");
    for (const std::string path : {"/index.html", "/app.js"}) {
      const auto response = view.resource("http://morvane.localhost" + path);
      ASSERT_TRUE(response) << row.name;
      EXPECT_EQ(response->status, 404) << row.name << path;
      EXPECT_TRUE(response->body.empty()) << row.name << path;
    }
  }
}

// The window has moved to another page before the failure, so the reload can be seen to go to the
// address the host was built with and not to the last one. The failures arrive before the loop
// runs again and are met with a single reload in the same web view.
TEST_F(WebViewHostTest, AFailedPageProcessReloadsTheHomePage) {
  WebView& view = ready("https://workspace.morvane.test/");
  host->navigate("https://workspace.morvane.test/elsewhere");
  const auto before = view.navigations.size();
  view.process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE);
  view.process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED);
  view.process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED);
  view.process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED);
  pump_until([&] { return view.navigations.size() > before; });
  EXPECT_EQ(view.navigations.size(), before + 1) << "one reload for failures that came together";
  EXPECT_EQ(view.navigations.back(), "https://workspace.morvane.test/");
  EXPECT_FALSE(environment->creating());
}

// When the browser process is gone the controller is useless, so the host closes it and creates
// another through the message loop. What it remembers has to be applied afresh: both scripts, the
// bounds set earlier (right edge 640), the subscriptions and the home page.
TEST_F(WebViewHostTest, AFailedBrowserProcessMakesTheWebViewAnew) {
  spec.initialization_script = "1;";
  WebView& view = ready("https://workspace.morvane.test/");
  // Keeps the first controller, and with it the web view that `view` refers to, available for the
  // checks made after its replacement exists.
  auto first = environment->controller;
  host->set_bounds(RECT{0, 0, 640, 480});
  view.message("https://workspace.morvane.test/", R"({"id":1,"command":"c","args":"{}"})");
  ASSERT_EQ(calls.size(), 1U);

  view.process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
  pump_until([&] { return environment->creating(); });
  EXPECT_TRUE(first->closed);
  EXPECT_FALSE(view.subscribed());
  auto second = environment->finish();
  Later::settle();
  ASSERT_NE(second.get(), first.get());
  EXPECT_EQ(second->view->navigations, std::vector<std::string>{"https://workspace.morvane.test/"});
  EXPECT_EQ(second->view->scripts.size(), 2U);
  EXPECT_EQ(second->bounds->right, 640);
  EXPECT_TRUE(second->view->subscribed());
  // The old document's call has nobody to answer any more, in either web view.
  calls[0].respond(Reply("null"));
  EXPECT_TRUE(view.posted.empty());
  EXPECT_TRUE(second->view->posted.empty());
}

TEST_F(WebViewHostTest, AWebViewThatCannotBeMadeIsReported) {
  build();
  environment->finish(E_ACCESSDENIED);
  EXPECT_EQ(failures.size(), 1U);

  failures.clear();
  // Here the creation call itself fails, which happens while the host is still being constructed.
  // A report made at that moment would reach the application before it holds the host, so the
  // failure comes through the message loop. The fixture sets no renew_environment, so there is no
  // second try.
  environment->refuse_creation = E_OUTOFMEMORY;
  build();
  EXPECT_TRUE(failures.empty()) << "not from inside the constructor";
  pump_until([&] { return !failures.empty(); });
  EXPECT_EQ(failures.size(), 1U);
}

// As the documentation recommends: a web view that cannot be made is tried once more in a new
// environment; only a second failure is reported. A browser process that ended takes its
// environment with it, so the web view is made anew in a new one.
TEST_F(WebViewHostTest, ANewEnvironmentIsAskedForWhenTheOldOneCannotServe) {
  auto renewed = make<Environment>();
  int renewals = 0;
  // This hook answers before it returns, so the host has to cope with the new environment arriving
  // while it is still inside its own request. `renewals` shows that it asks once per loss and does
  // not repeat after the second failure.
  hooks.renew_environment = [&](std::function<void(ICoreWebView2Environment*)> ready) {
    ++renewals;
    ready(renewed.get());
  };

  build();
  environment->finish(E_ACCESSDENIED);
  EXPECT_EQ(renewals, 1);
  EXPECT_TRUE(failures.empty()) << "failed before trying a new environment";
  ASSERT_TRUE(renewed->creating());
  renewed->finish(E_ACCESSDENIED);
  EXPECT_EQ(failures.size(), 1U) << "a second failure is one";
  EXPECT_EQ(renewals, 1);

  // Made in the new environment, a lost browser process asks for one more.
  failures.clear();
  renewals = 0;
  build();
  // A newly built host starts with the environment it was given. The renewal made for the previous
  // host does not carry over.
  ASSERT_TRUE(environment->creating());
  auto controller = environment->finish();
  Later::settle();
  WebView& view = *controller->view;
  view.process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
  pump_until([&] { return renewed->creating(); });
  EXPECT_EQ(renewals, 1);
  auto again = renewed->finish();
  Later::settle();
  EXPECT_EQ(again->view->navigations, std::vector<std::string>{kPage});
  EXPECT_TRUE(failures.empty());
}

// A single unresponsive report is enough for the reload, without the exit reports that accompany
// it in the test of failed processes.
TEST_F(WebViewHostTest, ARendererThatStopsAnsweringHasItsPageLoadedAgain) {
  WebView& view = ready("https://workspace.morvane.test/");
  const auto before = view.navigations.size();
  view.process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE);
  pump_until([&] { return view.navigations.size() > before; });
  EXPECT_EQ(view.navigations.back(), "https://workspace.morvane.test/");
  EXPECT_FALSE(environment->creating()) << "a hung renderer needs no new web view";
}

// Creation cannot be called back, so its completion may come when there is no host any more. The
// completion then has to close the controller it receives, or a web view without an owner would
// stay under the parent window.
TEST_F(WebViewHostTest, AControllerReadyAfterItsHostIsGoneIsClosed) {
  build();
  host.reset();
  auto controller = environment->finish();
  EXPECT_TRUE(controller->closed);
  EXPECT_FALSE(controller->view->subscribed());
  EXPECT_TRUE(controller->view->navigations.empty());
}

TEST_F(WebViewHostTest, TheBrowsersOwnToolsAreSetAsTheProgramAllowsThemBeforeTheFirstPage) {
  build();
  auto controller = environment->finish();
  Later::settle();
  const auto& settings = *controller->view->settings;
  const auto allowed = platform::web_view_allowances(platform::current_build());
  EXPECT_EQ(settings.dev_tools, allowed.dev_tools);
  EXPECT_EQ(settings.status_bar, allowed.status_bar);
  EXPECT_EQ(settings.zoom, allowed.zoom);
  EXPECT_EQ(settings.browser_accelerators, allowed.browser_accelerators);
  // What the runtime has on by default is off in what users get.
  if (platform::current_build() == platform::BuildKind::kRelease) {
    EXPECT_FALSE(settings.dev_tools);
    EXPECT_FALSE(settings.browser_accelerators);
  }
  // WebView2 applies changed settings from the next navigation on, so one made after the first
  // Navigate would miss the first page. Equal counts mean that no change came later; the minimum
  // of 4 keeps two zeros from passing as equal.
  EXPECT_EQ(controller->view->settings_at_first_navigation, settings.changes);
  EXPECT_GE(settings.changes, 4);
}

// Items are filtered by name from what the runtime offers. Separators need care as well: one must
// not remain at the start, at the end or beside another once the items around it are gone, and a
// menu with nothing left is empty.
TEST_F(WebViewHostTest, TheContextMenuKeepsOnlyWhatTheProgramAllows) {
  using test_support::webview2::menu;
  WebView& view = ready();
  struct Row {
    const char* name;
    std::vector<std::string> offered;
    std::vector<std::string> release;
  };
  const Row rows[] = {
      {"a page",
       {"back", "forward", "reload", "-", "saveAs", "print", "createQrCode", "-", "inspectElement"},
       {}},
      {"a text field",
       {"emoji", "-", "undo", "redo", "-", "cut", "copy", "paste", "-", "selectAll", "-",
        "inspectElement"},
       {"emoji", "-", "undo", "redo", "-", "cut", "copy", "paste", "-", "selectAll"}},
      {"a link",
       {"openLinkInNewWindow", "saveLinkAs", "copyLinkLocation", "-", "share:copyLink,qr", "-",
        "copy"},
       {"copy"}},
      {"an image", {"saveImageAs", "copyImage", "-", "webCapture"}, {"copyImage"}},
  };
  for (const auto& row : rows) {
    auto kept = view.context_menu(menu(row.offered));
    // The table lists the release menus. In a debug build Inspect is taken out together with the
    // separator left behind it: the text field's "selectAll", "-", "inspectElement" comes down to
    // "selectAll" and matches the same row.
    if (platform::current_build() == platform::BuildKind::kDebug) {
      // Only "Inspect" more, where the developer tools are.
      std::erase(kept, "inspectElement");
      while (!kept.empty() && kept.back() == "-") kept.pop_back();
    }
    EXPECT_EQ(kept, row.release) << row.name;
  }
}

// The window needs a script of its own here, so that there is a second addition for the runtime to
// refuse. A page without one of its scripts is not shown at all: nothing is navigated to and the
// failure is reported once.
TEST_F(WebViewHostTest, AScriptTheRuntimeCannotAddLeavesTheWindowWithoutAPage) {
  spec.initialization_script = "1;";
  build();
  auto controller = environment->finish();
  // The bridge was asked for inside finish(); the window's own script, asked once the bridge's
  // completion has come, is refused.
  controller->view->script_results = {E_FAIL};
  Later::settle();
  EXPECT_TRUE(controller->view->navigations.empty());
  EXPECT_EQ(failures.size(), 1U);
}

TEST_F(WebViewHostTest, TheProgramsOwnNavigationsAskTheRuleToo) {
  WebView& view = ready("https://workspace.morvane.test/");
  // Navigate only starts the navigation; the rule is asked when the runtime raises its starting
  // event, which settle() plays. The program's own request has no user gesture, and the refusal
  // applies to it as to a page's.
  host->navigate("https://refused.example/");
  EXPECT_TRUE(asked.empty()) << "asked inside Navigate";
  Later::settle();
  EXPECT_EQ(asked, (std::vector<Asked>{{"https://refused.example/", false, 0}}));
  // Cancelled: the page stays.
  LPWSTR source = nullptr;
  // get_Source allocates the string with the COM task allocator and leaves it to the caller, hence
  // the CoTaskMemFree below.
  ASSERT_EQ(view.get_Source(&source), S_OK);
  EXPECT_EQ(narrow(source), "https://workspace.morvane.test/");
  CoTaskMemFree(source);
}

// A frame's link to a scheme of the system's goes through the window's rule, never to the
// runtime's own handling: the launch is cancelled at once, and the rule asked only once the
// runtime's handler has returned.
TEST_F(WebViewHostTest, ASystemSchemeIsAlwaysCancelledAndGoesToTheWindowsRuleAfterTheHandler) {
  WebView& view = ready("https://workspace.morvane.test/");
  for (const char* url : {"ms-settings:privacy", "tel:5550100", "search-ms:query=x"}) {
    asked.clear();
    // The rule allows these addresses, since none contains "refused", and the launch is cancelled
    // all the same. Cancelling is therefore not the rule's decision; the rule is merely told what
    // was asked for.
    const auto launch = view.launching_external(url, "https://partner.example", true);
    EXPECT_TRUE(launch->cancelled) << url;
    EXPECT_TRUE(asked.empty()) << url << ": asked inside the runtime's handler";
    Later::settle();
    EXPECT_EQ(asked, (std::vector<Asked>{{url, true, 0}})) << url;
  }
}

// A frame's navigation is the frame's rule's to judge (WebView2 raises FrameNavigationStarting);
// the launch WebView2 would make of a system scheme after it is the window's, and is always
// stopped: a frame's link never starts a program by itself.
TEST_F(WebViewHostTest, AFramesSystemSchemeIsJudgedAsAFramesNavigationThenAsTheWindowsLaunch) {
  WebView& view = ready("https://workspace.morvane.test/");
  EXPECT_FALSE(view.frame_navigation_starting("ms-settings:privacy", true));
  // The frame's navigation is judged inside its event, so the question is already there without
  // settle(). `asked` is not cleared afterwards, which is why the last check expects two equal
  // entries, the second one for the launch.
  EXPECT_EQ(asked, (std::vector<Asked>{{"ms-settings:privacy", true, 0}}));
  const auto launch =
      view.launching_external("ms-settings:privacy", "https://partner.example", true);
  EXPECT_TRUE(launch->cancelled);
  Later::settle();
  EXPECT_EQ(asked, (std::vector<Asked>{{"ms-settings:privacy", true, 0},
                                       {"ms-settings:privacy", true, 0}}));
}

// WebView2 would otherwise store the answer and settle the site's next request from its profile,
// without asking the window again.
TEST_F(WebViewHostTest, APermissionAnswerIsNeverKeptInTheProfile) {
  spec.on_permission_request = [](App&, PermissionKind, std::string_view, PermissionAnswer answer) {
    answer(false);
  };
  WebView& view = ready();
  const auto args = view.permission(COREWEBVIEW2_PERMISSION_KIND_MICROPHONE);
  EXPECT_FALSE(args->saves_in_profile);
  spec.on_permission_request = nullptr;
}

}  // namespace
}  // namespace morvane::backends::win32

namespace morvane::backends::win32 {
namespace {

const std::string kWorkspaceHome = "https://workspace.morvane.test/";

// Holds the modifier keys as the key's message would have left them on this thread.
class HeldKeys {
 public:
  // SetKeyboardState changes the calling thread's key table, the one GetKeyState reads; 0x80 is
  // the bit for a key that is down. The table starts from zero, so keys not named are up, whatever
  // the machine's keyboard is doing.
  explicit HeldKeys(std::initializer_list<int> keys) {
    GetKeyboardState(saved_);
    BYTE state[256]{};
    for (int key : keys) state[key] = 0x80;
    SetKeyboardState(state);
  }
  ~HeldKeys() { SetKeyboardState(saved_); }
  // A copy would put the saved table back a second time, possibly while another holder is in
  // force.
  HeldKeys(const HeldKeys&) = delete;
  HeldKeys& operator=(const HeldKeys&) = delete;

 private:
  BYTE saved_[256]{};
};

// The same fixture with the workspace window's real specification. It replaces the whole spec,
// including the recording rules, so `asked` and `new_windows` stay empty here and the window's own
// rules decide. It runs after the base constructor, whose hooks remain.
class WorkspaceShellTest : public WebViewHostTest {
 protected:
  WorkspaceShellTest() { spec = workspace::workspace_window_spec(); }
};

// The runtime's accelerators are off as a whole, and the host turns them back on key by key for
// what the window names. The modifiers have to match exactly: Ctrl+R is a reload, Ctrl+Shift+R is
// not. None of the keys is marked as handled, so the page sees them too.
TEST_F(WorkspaceShellTest, TheRuntimeCarriesOutOnlyTheBrowserKeysTheWindowNames) {
  WebView& view = ready(kWorkspaceHome);
  auto controller = environment->controller;
  // The runtime's own browser keys stay off as in every window; only zoom by the wheel is the
  // workspace's too, since its keys zoom.
  EXPECT_FALSE(view.settings->browser_accelerators);
  EXPECT_TRUE(view.settings->zoom);
  struct Row {
    const char* name;
    std::initializer_list<int> held;
    UINT key;
    bool runtime_keeps;
  };
  const Row rows[] = {
      {"F5 reloads", {}, VK_F5, true},
      {"Ctrl+R reloads", {VK_CONTROL}, 'R', true},
      {"Alt+Left goes back", {VK_MENU}, VK_LEFT, true},
      {"Ctrl+plus zooms in", {VK_CONTROL}, VK_OEM_PLUS, true},
      {"Ctrl+0 resets the zoom", {VK_CONTROL}, '0', true},
      {"Ctrl+F finds", {VK_CONTROL}, 'F', true},
      {"Ctrl+P prints", {VK_CONTROL}, 'P', true},
      {"Ctrl+K is the page's", {VK_CONTROL}, 'K', false},
      {"Ctrl+Shift+R is not a reload", {VK_CONTROL, VK_SHIFT}, 'R', false},
      {"Ctrl+S saves nothing", {VK_CONTROL}, 'S', false},
      {"Ctrl+U shows no source", {VK_CONTROL}, 'U', false},
      {"F12 opens no tools", {}, VK_F12, false},
      {"Ctrl+Shift+I opens no tools", {VK_CONTROL, VK_SHIFT}, 'I', false},
      {"Ctrl+N opens no window", {VK_CONTROL}, 'N', false},
  };
  for (const auto& row : rows) {
    // Built afresh for each row, so one row's modifiers are released before the next row's are
    // set.
    const HeldKeys held(row.held);
    const auto args = controller->key(row.key);
    EXPECT_EQ(args->browser_key, row.runtime_keeps) << row.name;
    EXPECT_FALSE(args->handled) << row.name << ": the page must get every key";
  }
  // Key releases are the runtime's and the page's alone.
  const HeldKeys held({VK_CONTROL});
  // No value means the host did not decide at all, which differs from deciding against the
  // runtime. Ctrl+K being released is left as it came.
  EXPECT_EQ(controller->key('K', COREWEBVIEW2_KEY_EVENT_KIND_KEY_UP)->browser_key, std::nullopt);
  EXPECT_TRUE(view.strings.empty());
}

// Follows one outage from start to end: a cancelled navigation that shows nothing, a failed
// connection that brings up the program's page, the retry it makes by itself, a second failure
// retried by key, and the return of the workspace.
TEST_F(WorkspaceShellTest, TheProgramsPageStandsInForAnUnreachableWorkspaceAndRetriesByItself) {
  WebView& view = ready(kWorkspaceHome);
  auto controller = environment->controller;
  view.commit_navigations = false;  // the test plays each navigation's events
  // A navigation stopped on purpose is no reason for the program's page.
  view.commit(kWorkspaceHome, /*error_page=*/true);
  view.navigation_completed(COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED);
  EXPECT_TRUE(view.strings.empty());

  view.commit(kWorkspaceHome, /*error_page=*/true);
  view.navigation_completed(COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT);
  ASSERT_EQ(view.strings.size(), 1U);
  const std::string& page = view.strings[0];
  EXPECT_NE(page.find("The workspace cannot be reached"), std::string::npos);
  EXPECT_NE(page.find("The workspace did not answer."), std::string::npos);
  // The link leads to the address that failed, so the page can be left without any script. The two
  // checks after it confirm that it contains none and that no "{{" placeholder of its template was
  // left unfilled.
  EXPECT_NE(page.find("href=\"" + kWorkspaceHome + "\">Try again</a>"), std::string::npos);
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_EQ(page.find("{{"), std::string::npos);
  // The host's own navigation to it passes, which the window's rule would refuse, as it
  // refuses a page's navigation there.
  EXPECT_FALSE(view.navigation_starting("about:blank")) << "the program's page was cancelled";
  view.commit("about:blank");
  EXPECT_TRUE(view.navigation_starting("about:blank")) << "a page went where the rule refuses";

  // After its pause it loads the page that failed, by itself.
  const auto navigations = view.navigations.size();
  // The pause runs out while messages are pumped; nothing else in the test asks for a navigation.
  pump_until([&] { return view.navigations.size() > navigations; });
  EXPECT_EQ(view.navigations.back(), kWorkspaceHome);

  // Still down, it stands in again; a reload key retries at once and is kept from the page.
  view.commit(kWorkspaceHome, /*error_page=*/true);
  view.navigation_completed(COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED);
  ASSERT_EQ(view.strings.size(), 2U);
  EXPECT_NE(view.strings[1].find("There is no network connection."), std::string::npos);
  EXPECT_FALSE(view.navigation_starting("about:blank"));
  view.commit("about:blank");
  const auto before_key = view.navigations.size();
  // The document shown is now about:blank, so a reload by the runtime would not reach the
  // workspace. The host takes the key, navigates to the failed address itself and marks the key as
  // handled, all before key() returns.
  const auto reload = controller->key(VK_F5);
  EXPECT_TRUE(reload->handled);
  ASSERT_EQ(view.navigations.size(), before_key + 1);
  EXPECT_EQ(view.navigations.back(), kWorkspaceHome);

  // The workspace is back: nothing stands in, and F5 is the runtime's reload again.
  view.commit(kWorkspaceHome);
  const auto back = controller->key(VK_F5);
  EXPECT_FALSE(back->handled);
  // Still the count reached by the earlier key: the host made no navigation of its own this time.
  EXPECT_EQ(view.navigations.size(), before_key + 1);
}

TEST_F(WorkspaceShellTest, TheWorkspacesMenuIsACallDesksOnBothSystems) {
  using test_support::webview2::menu;
  WebView& view = ready(kWorkspaceHome);
  struct Row {
    const char* name;
    std::vector<std::string> offered;
    std::vector<std::string> kept;
  };
  // The workspace window keeps more than the packaged page's window does: moving back and forward,
  // reload, the link's address and spelling suggestions. In the link's row the dropped share entry
  // stood between two separators, and these become one: "copyLinkLocation", "-", "copy".
  const Row rows[] = {
      {"a page",
       {"back", "forward", "reload", "-", "saveAs", "print", "createQrCode", "-", "inspectElement"},
       {"back", "forward", "reload"}},
      {"a link",
       {"openLinkInNewWindow", "saveLinkAs", "copyLinkLocation", "-", "share:copyLink,qr", "-",
        "copy"},
       {"copyLinkLocation", "-", "copy"}},
      {"a misspelt word in a text field",
       {"spellCheck", "-", "undo", "redo", "-", "cut", "copy", "paste", "-", "selectAll"},
       {"spellCheck", "-", "undo", "redo", "-", "cut", "copy", "paste", "-", "selectAll"}},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(view.context_menu(menu(row.offered)), row.kept) << row.name;
  }
}

// The reason shown depends on the error status, and "Try again" leads to the address that failed,
// here /saved, not to the workspace's home. The apostrophe is expected as &#39; because the text
// is escaped for HTML.
TEST_F(WorkspaceShellTest, AnUntrustedCertificateSaysSo) {
  WebView& view = ready(kWorkspaceHome);
  view.commit_navigations = false;
  view.commit("https://workspace.morvane.test/saved", /*error_page=*/true);
  view.navigation_completed(COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID);
  ASSERT_EQ(view.strings.size(), 1U);
  EXPECT_NE(view.strings[0].find("The workspace&#39;s certificate was refused."),
            std::string::npos);
  EXPECT_NE(view.strings[0].find("href=\"https://workspace.morvane.test/saved\""),
            std::string::npos);
}

}  // namespace
}  // namespace morvane::backends::win32
