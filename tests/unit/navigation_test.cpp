/*
 * Checks where a link ends up: loaded in the window, handed to the desktop's opener, or nowhere.
 * The plain tests put URLs through the deciding functions alone and compare verdicts. The fixture
 * tests call the callbacks of the two windows' specs on a started app, where the returned bool
 * says whether the window loads the URL and the opener's list says what was handed out. Rows in
 * one fixture test share one app and its limit on hand-offs, so each clicked row carries an input
 * count of its own, higher than the last.
 */
#include "workspace/navigation.hpp"

#include <gtest/gtest.h>

#include "app/config.hpp"
#include "support/started_app.hpp"
#include "workspace/workspace_window.hpp"

namespace morvane::workspace {
namespace {

// Written with no port and no closing slash. URLs are compared with it by their parsed origin, so
// capitals in the host or an explicit :443 still match.
constexpr std::string_view kOrigin = "https://workspace.morvane.test";

std::string repeat(char c, std::size_t n) {
  return std::string(n, c);
}

TEST(Navigation, WhichLinksTheDesktopMayOpen) {
  // The limit of 40 counts what follows "tel:", so the longest accepted URL here is 44 bytes in
  // all.
  const std::string tel_40 = "tel:" + repeat('5', 40);
  const std::string tel_41 = "tel:" + repeat('5', 41);
  // A path of exactly 254 and 255 bytes: local part, "@", domain.
  const std::string mail_254 = "mailto:" + repeat('a', 254 - 12) + "@example.org";
  // "@example.org" takes 12 bytes, so 243 letters before it make 255, one more than is accepted.
  const std::string mail_255 = "mailto:" + repeat('a', 255 - 12) + "@example.org";
  struct Row {
    const char* name;
    std::string url;
    bool external;
  };
  const Row rows[] = {
      {"https page", "https://example.org/x?y#z", true},
      {"https with a port", "https://example.org:8443/", true},
      {"https, international host", "https://b\u00FCcher.example/", true},
      {"https, invalid punycode label", "https://xn--a.example/", false},
      {"https with a user name", "https://user@example.org/", false},
      {"https with a password only", "https://:pw@example.org/", false},
      {"plain http", "http://example.org/", false},
      {"tel, plain number", "tel:5550100", true},
      {"tel, every allowed sign", "tel:+1 (555) 010-9999.", true},
      {"tel, 40 bytes", tel_40, true},
      {"tel, 41 bytes", tel_41, false},
      {"tel, a letter", "tel:555-CALL", false},
      {"tel, empty", "tel:", false},
      {"tel, percent-escape", "tel:%2B15550100", false},
      {"tel, query", "tel:5550100?x=1", false},
      {"tel, empty query", "tel:5550100?", false},
      {"tel, fragment", "tel:5550100#a", false},
      {"tel, empty fragment", "tel:5550100#", false},
      {"mailto, one address", "mailto:first.last+tag@example-mail.org", true},
      {"mailto, scheme in capitals", "MAILTO:a@example.org", true},
      {"mailto, 254 bytes", mail_254, true},
      {"mailto, 255 bytes", mail_255, false},
      {"mailto, two addresses", "mailto:a@example.org,b@example.org", false},
      {"mailto, subject", "mailto:a@example.org?subject=hi", false},
      {"mailto, empty query", "mailto:a@example.org?", false},
      {"mailto, fragment", "mailto:a@example.org#x", false},
      {"mailto, no at sign", "mailto:nobody", false},
      {"mailto, percent-escape", "mailto:a%40b@example.org", false},
      {"script URL", "javascript:alert(1)", false},
      {"file", "file:///etc/passwd", false},
      {"data", "data:text/html,hi", false},
      {"custom scheme", "morvane://localhost/index.html", false},
      {"not a URL", "no scheme here", false},
      {"empty", "", false},
  };
  for (const auto& row : rows) {
    // With no origin to compare against, outside_link has only two right answers here, and kLoad
    // fails a row of either kind.
    EXPECT_EQ(outside_link(row.url), row.external ? Verdict::kExternal : Verdict::kDrop)
        << row.name;
  }
}

// A URL of another origin gets the verdict an outside link would get. Port 8443 makes another
// origin, and being https it goes to the browser; the same host over http is another origin too,
// but plain http may not go out, so it is dropped. A user name or password means a drop even on
// the workspace's own host.
TEST(Navigation, TheWorkspaceWindowKeepsToItsOrigin) {
  struct Row {
    const char* name;
    std::string_view url;
    Verdict verdict;
  };
  const Row rows[] = {
      {"root", "https://workspace.morvane.test/", Verdict::kLoad},
      {"another path with query and fragment", "https://workspace.morvane.test/calls?x=1#top",
       Verdict::kLoad},
      {"host in capitals", "HTTPS://WORKSPACE.morvane.test/a", Verdict::kLoad},
      {"explicit default port", "https://workspace.morvane.test:443/", Verdict::kLoad},
      {"blob of the origin", "blob:https://workspace.morvane.test/0b8e", Verdict::kLoad},
      {"non-default port goes to the browser", "https://workspace.morvane.test:8443/",
       Verdict::kExternal},
      {"same host over http opens nowhere", "http://workspace.morvane.test/", Verdict::kDrop},
      {"user name on the origin opens nowhere", "https://me@workspace.morvane.test/",
       Verdict::kDrop},
      {"password on the origin opens nowhere", "https://:pw@workspace.morvane.test/",
       Verdict::kDrop},
      {"look-alike host", "https://workspace.morvane.test.evil.test/", Verdict::kExternal},
      {"origin as user name", "https://workspace.morvane.test@evil.test/", Verdict::kDrop},
      {"other https site", "https://example.org/", Verdict::kExternal},
      {"telephone link", "tel:5550100", Verdict::kExternal},
      {"mail link", "mailto:a@example.org", Verdict::kExternal},
      {"blank page", "about:blank", Verdict::kDrop},
      {"script URL", "javascript:void(0)", Verdict::kDrop},
      {"not a URL", "workspace.morvane.test/", Verdict::kDrop},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(workspace_navigation(row.url, kOrigin), row.verdict) << row.name;
  }
}

// Calls the workspace window's navigation rule directly, as the web view would, without opening
// the window.
class WorkspaceFrames : public test_support::StartedApp {
 protected:
  platform::WindowSpec spec = workspace_window_spec();
};

using platform::Placement;

// Puts the placement first, so that a row reads by where it happens; in the request it is the last
// field. The defaults describe a navigation the page started by itself, with no input counted.
platform::NavigationRequest in(Placement placement, std::string_view url, bool gesture = false,
                               std::uint64_t input = 0) {
  return {url, gesture, input, placement};
}

// Frames load as the page asks, whatever started them; only the top-level document is judged
// and handed out; nothing anywhere is requested in clear text. Where the web view cannot place a
// navigation it is let through as a frame's would be (the engine's rules stop a top-level
// document elsewhere before its request, and the window is asked again, placed).
TEST_F(WorkspaceFrames, FramesLoadAsThePageAsksAndOnlyTheTopLevelIsJudged) {
  struct Row {
    const char* name;
    platform::NavigationRequest request;
    bool proceeds;
    std::vector<std::string> opened;
  };
  // The clicked rows count their inputs from 1 to 10, because one input gets at most one hand-off.
  // If the last two top-level links shared a count, the telephone link would be refused as a
  // repeat and its list would stay empty. The same about:srcdoc proceeds in a frame or unplaced
  // but not at the top level, so it is the placement that decides there.
  const Row rows[] = {
      {"another site's frame", in(Placement::kFrame, "https://partner.example/card"), true, {}},
      {"another site's frame a click added",
       in(Placement::kFrame, "https://partner.example/card", true, 1),
       true,
       {}},
      {"a telephone frame a click added", in(Placement::kFrame, "tel:5550100", true, 2), true, {}},
      {"a mail frame", in(Placement::kFrame, "mailto:desk@example.org"), true, {}},
      {"the page's own blank frame", in(Placement::kFrame, "about:blank"), true, {}},
      {"the page's own inline frame", in(Placement::kFrame, "about:srcdoc"), true, {}},
      {"the page's own data frame", in(Placement::kFrame, "data:text/html,x"), true, {}},
      {"the page's own blob frame",
       in(Placement::kFrame, "blob:https://workspace.morvane.test/0b8e"),
       true,
       {}},
      {"a plain http frame", in(Placement::kFrame, "http://partner.example/card"), false, {}},
      {"a plain http frame a click added",
       in(Placement::kFrame, "http://workspace.morvane.test/", true, 3),
       false,
       {}},
      {"a clear-text socket frame", in(Placement::kFrame, "ws://partner.example/"), false, {}},
      {"an ftp frame", in(Placement::kFrame, "ftp://partner.example/f"), false, {}},
      {"a frame that is no URL", in(Placement::kFrame, "no scheme"), false, {}},
      {"unplaced, elsewhere", in(Placement::kUnknown, "https://partner.example/card"), true, {}},
      {"unplaced, clicked elsewhere",
       in(Placement::kUnknown, "https://partner.example/", true, 4),
       true,
       {}},
      {"unplaced, a clicked telephone link",
       in(Placement::kUnknown, "tel:5550100", true, 5),
       true,
       {}},
      {"unplaced, inline", in(Placement::kUnknown, "about:srcdoc"), true, {}},
      {"unplaced, plain http",
       in(Placement::kUnknown, "http://workspace.morvane.test/"),
       false,
       {}},
      {"unplaced, clicked plain http",
       in(Placement::kUnknown, "http://workspace.morvane.test/", true, 6),
       false,
       {}},
      {"top level, inline", in(Placement::kTopLevel, "about:srcdoc"), false, {}},
      {"top level, clicked inline", in(Placement::kTopLevel, "about:srcdoc", true, 7), false, {}},
      {"top level, plain http",
       in(Placement::kTopLevel, "http://workspace.morvane.test/", true, 8),
       false,
       {}},
      {"top level, a clear-text socket",
       in(Placement::kTopLevel, "ws://workspace.morvane.test/"),
       false,
       {}},
      {"top level, clicked elsewhere",
       in(Placement::kTopLevel, "https://partner.example/", true, 9),
       false,
       {"https://partner.example/"}},
      {"top level, a clicked telephone link",
       in(Placement::kTopLevel, "tel:5550100", true, 10),
       false,
       {"tel:5550100"}},
      {"top level, the workspace",
       in(Placement::kTopLevel, "https://workspace.morvane.test/frames"),
       true,
       {}},
  };
  for (const auto& row : rows) {
    // The opener's list only grows, so it is emptied to hold this row's hand-offs alone.
    app.opener.opened.clear();
    // The two checks together tell three outcomes apart: true with an empty list is a load, false
    // with the URL in the list is a hand-off, and false with an empty list is a drop.
    EXPECT_EQ(spec.allow_navigation(app, row.request), row.proceeds) << row.name;
    EXPECT_EQ(app.opener.opened, row.opened) << row.name;
  }
}

// The scheme of the URL itself decides. A blob made by an http page is not clear text, because it
// names data the browser already holds and loading it sends nothing over the network.
TEST(Navigation, ClearTextSchemes) {
  struct Row {
    const char* name;
    std::string_view url;
    bool clear;
  };
  const Row rows[] = {
      {"http", "http://workspace.morvane.test/", true},
      {"http in capitals", "HTTP://workspace.morvane.test/", true},
      {"web socket", "ws://workspace.morvane.test/live", true},
      {"ftp", "ftp://files.example/a", true},
      {"https", "https://workspace.morvane.test/", false},
      {"secure web socket", "wss://workspace.morvane.test/live", false},
      {"blob of an http page", "blob:http://workspace.morvane.test/0b8e", false},
      {"data", "data:text/plain,x", false},
  };
  for (const auto& row : rows) {
    const auto parsed = base::url::parse(row.url);
    // An assertion rather than an expectation, since the next line dereferences the result.
    ASSERT_TRUE(parsed) << row.name;
    EXPECT_EQ(is_clear_text(*parsed), row.clear) << row.name;
  }
}

class DesktopWindow : public test_support::StartedApp {};

// The settings window loads only its own page; elsewhere goes to the desktop when the link may,
// and nowhere otherwise. Nothing may be dropped onto it.
TEST_F(DesktopWindow, LoadsOnlyItsOwnPage) {
  ASSERT_TRUE(app.config);
  // A reference into the config that the app keeps from its start, so these are the callbacks the
  // program really registered.
  const auto& spec = app.config->desktop_window;
  // Both callbacks must be set before the rows below call them.
  ASSERT_TRUE(spec.allow_navigation && spec.on_new_window);
  EXPECT_FALSE(spec.accept_drops);
  struct Row {
    const char* name;
    std::string_view url;
    bool loads;
    std::vector<std::string> opened;
  };
  // The workspace is an outside link to this window: its URL does not load here but goes to the
  // opener like other https links. The local web server shows that a host resembling the page's
  // own is not enough, and as plain http it is not handed out either.
  const Row rows[] = {
      {"its own page", "morvane://localhost/index.html", true, {}},
      {"a local web server", "http://morvane.localhost:8080/", false, {}},
      {"the workspace",
       "https://workspace.morvane.test/",
       false,
       {"https://workspace.morvane.test/"}},
      {"a telephone link", "tel:5550100", false, {"tel:5550100"}},
      {"a dropped file", "file:///home/user/notes.html", false, {}},
      {"blank", "about:blank", false, {}},
  };
  // Each link is followed with a click of its own.
  std::uint64_t clicks = 0;
  for (const auto& row : rows) {
    app.opener.opened.clear();
    // The count rises before use, so the six rows take clicks 1 to 6 and none is refused as a
    // repeat of an earlier one.
    EXPECT_EQ(spec.allow_navigation(app, {row.url, true, ++clicks}), row.loads) << row.name;
    EXPECT_EQ(app.opener.opened, row.opened) << row.name;
  }
  app.opener.opened.clear();
  // The count goes on from the rows, making these clicks 7 and 8.
  spec.on_new_window(app, {"https://example.org/help", true, ++clicks});
  // The page's own URL asked for as a new window opens nothing, since its scheme may not go to the
  // desktop. It has a fresh click, so the limit on hand-offs is not what stops it.
  spec.on_new_window(app, {"morvane://localhost/index.html", true, ++clicks});
  EXPECT_EQ(app.opener.opened, std::vector<std::string>{"https://example.org/help"});
  ASSERT_TRUE(spec.loads);
  // Here the answer rests on the URL, with no click or placement given: the window's own page is
  // accepted and a data URL is not.
  EXPECT_TRUE(spec.loads(app, "morvane://localhost/index.html"));
  EXPECT_FALSE(spec.loads(app, "data:text/html,elsewhere"));
}

}  // namespace
}  // namespace morvane::workspace
