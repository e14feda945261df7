#include "workspace/hand_off.hpp"

#include <gtest/gtest.h>

#include "support/started_app.hpp"
#include "workspace/workspace_window.hpp"

namespace morvane::workspace {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::system_clock;
const Clock::time_point kStart{std::chrono::seconds(1'800'000'000)};

platform::NavigationRequest unprompted(std::string_view url = "tel:5550100") {
  return {url, false, 0};
}
platform::NavigationRequest gesture(std::uint64_t input, std::string_view url = "tel:5550100") {
  return {url, true, input};
}

TEST(HandOffBound, OnePerGestureAndOnePerGapWithoutOne) {
  struct Step {
    const char* name;
    platform::NavigationRequest request;
    milliseconds at;  // after the start
    bool admitted;
  };
  const Step steps[] = {
      {"a click", gesture(1), milliseconds(0), true},
      {"the same click again", gesture(1), milliseconds(10), false},
      {"the same click, late in its life", gesture(1), milliseconds(999), false},
      {"an older input", gesture(0), milliseconds(999), false},
      {"the next click", gesture(2), milliseconds(1000), true},
      {"a script on its own", unprompted(), milliseconds(1100), true},
      {"a script again at once", unprompted(), milliseconds(1200), false},
      {"a script just inside the gap", unprompted(), milliseconds(6099), false},
      {"a click inside the script's gap", gesture(3), milliseconds(6099), true},
      {"a script once the gap has passed", unprompted(), milliseconds(6100), true},
      // An assistive technology's action comes with no input of its own: once a gesture's life
      // has passed, it is a new gesture.
      {"an action with no new input, a second on", gesture(3), milliseconds(7099), true},
      {"the clock set back", unprompted(), milliseconds(0), true},
      {"and a gesture with it", gesture(3), milliseconds(0), true},
  };
  HandOffBound bound;
  for (const auto& step : steps) {
    EXPECT_EQ(bound.admit(step.request, kStart + step.at), step.admitted) << step.name;
  }
}

// A page that keeps asking gets a few unprompted hand-offs, then none until the user acts in the
// window: a click or key press there (a higher input count), or a gesture.
TEST(HandOffBound, UnpromptedHandOffsEndUntilTheUserActs) {
  struct Step {
    const char* name;
    platform::NavigationRequest request;
    std::chrono::seconds at;
    bool admitted;
  };
  const auto script = [](std::uint64_t input) {
    return platform::NavigationRequest{"https://example.org/", false, input};
  };
  const Step steps[] = {
      {"the first", script(0), std::chrono::seconds(0), true},
      {"the second", script(0), std::chrono::seconds(5), true},
      {"the third", script(0), std::chrono::seconds(10), true},
      {"the fourth, gap or not", script(0), std::chrono::seconds(15), false},
      {"an hour on", script(0), std::chrono::seconds(3600), false},
      {"after a key press in the window", script(1), std::chrono::seconds(3601), true},
      {"two more", script(1), std::chrono::seconds(3606), true},
      {"", script(1), std::chrono::seconds(3611), true},
      {"and the end again", script(1), std::chrono::seconds(3616), false},
      {"a click's own link goes out", gesture(2), std::chrono::seconds(3617), true},
      {"and the page may ask again", script(2), std::chrono::seconds(3618), true},
  };
  HandOffBound bound;
  for (const auto& step : steps) {
    EXPECT_EQ(bound.admit(step.request, kStart + step.at), step.admitted) << step.name;
  }
  static_assert(kMaxUnpromptedHandOffs == 3, "the steps count three in a row");
}

// WebView2 reports no input at all: only a gesture it reports ends the pause.
TEST(HandOffBound, WithoutInputCountsOnlyAGestureEndsThePause) {
  HandOffBound bound;
  for (int i = 0; i < kMaxUnpromptedHandOffs; ++i) {
    EXPECT_TRUE(bound.admit(unprompted(), kStart + std::chrono::seconds(10 * i)));
  }
  EXPECT_FALSE(bound.admit(unprompted(), kStart + std::chrono::minutes(10)));
  EXPECT_TRUE(bound.admit(gesture(0), kStart + std::chrono::minutes(11)));
  EXPECT_TRUE(bound.admit(unprompted(), kStart + std::chrono::minutes(12)));
}

// The workspace window's rules, driven the way hostile pages drive them: every request is
// cancelled in the window, and only the bounded few reach the desktop.
class WorkspaceHandOff : public test_support::StartedApp {
 protected:
  void SetUp() override {
    StartedApp::SetUp();
    at(milliseconds(0));
  }
  void at(milliseconds since_start) { app.time.set(kStart + since_start); }
  std::size_t opened() const { return app.opener.opened.size(); }

  platform::WindowSpec spec = workspace_window_spec();
};

TEST_F(WorkspaceHandOff, AScriptSettingLocationOverAndOverOpensOneEveryFewSeconds) {
  // 200 navigations over 12 s, 60 ms apart: once at the start, then at 5 s and 10 s.
  for (int i = 0; i < 200; ++i) {
    at(milliseconds(60 * i));
    EXPECT_FALSE(spec.allow_navigation(app, unprompted("https://example.org/")));
  }
  EXPECT_EQ(opened(), 3u);
}

TEST_F(WorkspaceHandOff, AScriptThatNeverStopsIsHandedOutAFewTimesInAll) {
  // Every 100 ms for ten minutes.
  for (int i = 0; i < 6000; ++i) {
    at(milliseconds(100 * i));
    EXPECT_FALSE(spec.allow_navigation(app, unprompted("https://example.org/")));
  }
  EXPECT_EQ(opened(), static_cast<std::size_t>(kMaxUnpromptedHandOffs));
  // The user clicks in the window; the page's next unprompted request goes out again.
  at(milliseconds(600'100));
  EXPECT_FALSE(spec.allow_navigation(app, {"https://example.org/again", false, 1}));
  EXPECT_EQ(app.opener.opened.back(), "https://example.org/again");
}

TEST_F(WorkspaceHandOff, OneClickOpensOneWindowHoweverManyItAsksFor) {
  for (int i = 0; i < 1000; ++i) spec.on_new_window(app, gesture(7, "https://example.org/"));
  EXPECT_EQ(app.opener.opened, std::vector<std::string>{"https://example.org/"});
  // The next click gets its one.
  spec.on_new_window(app, gesture(8, "https://example.org/next"));
  EXPECT_EQ(opened(), 2u);
}

TEST_F(WorkspaceHandOff, TelephoneLinksWithNoClickStartTheDiallerOnce) {
  for (int i = 0; i < 50; ++i) EXPECT_FALSE(spec.allow_navigation(app, unprompted()));
  // A server's redirect to tel: with no click is one of them.
  EXPECT_FALSE(spec.allow_navigation(app, unprompted("tel:5550199")));
  EXPECT_EQ(app.opener.opened, std::vector<std::string>{"tel:5550100"});
}

TEST_F(WorkspaceHandOff, NavigationsAndNewWindowsShareTheBound) {
  EXPECT_FALSE(spec.allow_navigation(app, gesture(1)));
  spec.on_new_window(app, gesture(1, "https://example.org/"));
  EXPECT_EQ(app.opener.opened, std::vector<std::string>{"tel:5550100"});
}

TEST_F(WorkspaceHandOff, AClickedLinkThatRedirectsElsewhereIsHandedOutOnce) {
  // The link loads in the window; the server sends it to another origin, which the redirect
  // carries the click to.
  EXPECT_TRUE(spec.allow_navigation(app, gesture(4, "https://workspace.morvane.test/away")));
  EXPECT_FALSE(spec.allow_navigation(app, gesture(4, "https://partner.example/carriers")));
  EXPECT_FALSE(spec.allow_navigation(app, gesture(4, "https://partner.example/carriers")));
  EXPECT_EQ(app.opener.opened, std::vector<std::string>{"https://partner.example/carriers"});
  // Pages of the workspace load whatever the bound says.
  EXPECT_TRUE(spec.allow_navigation(app, gesture(4, "https://workspace.morvane.test/saved")));
  EXPECT_TRUE(spec.allow_navigation(app, unprompted("https://workspace.morvane.test/saved")));
}

}  // namespace
}  // namespace morvane::workspace
