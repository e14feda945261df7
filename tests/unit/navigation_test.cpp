#include "workspace/navigation.hpp"

#include <gtest/gtest.h>

#include "app/config.hpp"
#include "support/started_app.hpp"
#include "workspace/workspace_window.hpp"

namespace morvane::workspace {
namespace {

constexpr std::string_view kOrigin = "https://workspace.morvane.test";

std::string repeat(char c, std::size_t n) {
  return std::string(n, c);
}

TEST(Navigation, WhichLinksTheDesktopMayOpen) {
  const std::string tel_40 = "tel:" + repeat('5', 40);
  const std::string tel_41 = "tel:" + repeat('5', 41);
  // A path of exactly 254 and 255 bytes: local part, "@", domain.
  const std::string mail_254 = "mailto:" + repeat('a', 254 - 12) + "@example.org";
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
    EXPECT_EQ(outside_link(row.url), row.external ? Verdict::kExternal : Verdict::kDrop)
        << row.name;
  }
}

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

class DesktopWindow : public test_support::StartedApp {};

// The settings window loads only its own page; elsewhere goes to the desktop when the link may,
// and nowhere otherwise. Nothing may be dropped onto it.
TEST_F(DesktopWindow, LoadsOnlyItsOwnPage) {
  ASSERT_TRUE(app.config);
  const auto& spec = app.config->desktop_window;
  ASSERT_TRUE(spec.allow_navigation && spec.on_new_window);
  EXPECT_FALSE(spec.accept_drops);
  struct Row {
    const char* name;
    std::string_view url;
    bool loads;
    std::vector<std::string> opened;
  };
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
    EXPECT_EQ(spec.allow_navigation(app, {row.url, true, ++clicks}), row.loads) << row.name;
    EXPECT_EQ(app.opener.opened, row.opened) << row.name;
  }
  app.opener.opened.clear();
  spec.on_new_window(app, {"https://example.org/help", true, ++clicks});
  spec.on_new_window(app, {"morvane://localhost/index.html", true, ++clicks});
  EXPECT_EQ(app.opener.opened, std::vector<std::string>{"https://example.org/help"});
  ASSERT_TRUE(spec.loads);
  EXPECT_TRUE(spec.loads(app, "morvane://localhost/index.html"));
  EXPECT_FALSE(spec.loads(app, "data:text/html,elsewhere"));
}

}  // namespace
}  // namespace morvane::workspace
