/*
 * Tests the two checks that decide whether a call from a window is accepted: require_local_origin
 * for the settings page and require_workspace_source for reminders. Both look at the window's
 * label first and the URL of the calling page second, and answer with a pass or a fixed message.
 * is_local_page_url, tested first, tells whether a URL belongs to the packaged page under the
 * forms that the backend lists. The caller tables share CallerRow and expect_verdict.
 */
#include "controls/origin_gate.hpp"

#include <gtest/gtest.h>

#include "controls/admission.hpp"
#include "controls/messages.hpp"

namespace morvane::controls {
namespace {

// One call as the gate sees it, and the message it must be refused with.
struct CallerRow {
  const char* name;
  std::string label;
  std::optional<std::string> url;           // nullopt: the web view could not say
  std::optional<std::string_view> message;  // nullopt: the caller passes
};

// With a message, the whole verdict is compared, so a refusal for the wrong reason fails too.
// Without one, the call has to pass, and the text of an unexpected refusal is printed.
void expect_verdict(const CallerVerdict& verdict, std::optional<std::string_view> message,
                    const char* name) {
  if (message) {
    EXPECT_EQ(verdict, CallerVerdict(std::unexpected(std::string(*message)))) << name;
  } else {
    EXPECT_TRUE(verdict) << name << ": " << (verdict ? "" : verdict.error());
  }
}

// The forms a backend serves the page under decide alone: the http form holds only where a
// backend lists it, and then for exactly its host.
TEST(OriginGate, LocalPageFormsOfEachBackend) {
  const platform::AssetOrigin scheme_only{{{"morvane", std::nullopt}}};
  // The http form names its host, so http counts for morvane.localhost and for no other host.
  const platform::AssetOrigin with_http{{{"morvane", std::nullopt}, {"http", "morvane.localhost"}}};
  struct Row {
    const char* name;
    std::string_view url;
    // The expected answers for the two backends above, under the same names.
    bool scheme_only, with_http;
  };
  // Port, path, query and letter case make no difference to the http form, but the scheme and the
  // complete host do. In "listed host as user name" the host is evil.test, because what stands
  // before the "@" is not part of it.
  const Row rows[] = {
      {"own scheme", "morvane://localhost/index.html", true, true},
      {"own scheme, other host", "morvane://elsewhere/", true, true},
      {"http on the listed host", "http://morvane.localhost/index.html", false, true},
      {"http on the listed host, port and query", "http://morvane.localhost:8080/x?y#z", false,
       true},
      {"http on the listed host, upper case", "http://MORVANE.localhost/", false, true},
      {"https on the listed host", "https://morvane.localhost/", false, false},
      {"http on a longer host", "http://morvane.localhost.evil.test/", false, false},
      {"listed host as user name", "http://morvane.localhost@evil.test/", false, false},
      {"unparsable", "http://[::1", false, false},
  };
  // Both backends judge the same URL, which shows that the answer comes from the list of forms.
  for (const auto& row : rows) {
    EXPECT_EQ(is_local_page_url(row.url, scheme_only), row.scheme_only) << row.name;
    EXPECT_EQ(is_local_page_url(row.url, with_http), row.with_http) << row.name;
  }
}

TEST(OriginGate, JudgesTheCallingWindowAndThePageItCalledFrom) {
  // Three refusals are possible, in this order: a label other than "desktop", a URL that is not
  // known, and a URL that is not the local page. The last row breaks the first two rules at once
  // and gets the message about the label. Labels are compared exactly, so "Desktop" and "desktop2"
  // are refused, while the scheme of a URL may be in capitals.
  const CallerRow rows[] = {
      {"packaged page", "desktop", "morvane://localhost/index.html", std::nullopt},
      {"packaged scheme, any host", "desktop", "morvane://elsewhere/index.html", std::nullopt},
      {"packaged scheme in capitals", "desktop", "MORVANE://localhost/", std::nullopt},
      // Any local web server is reachable as *.localhost; the backend here never serves the
      // page over http, so no http form is the local page.
      {"http on the asset host", "desktop", "http://morvane.localhost/index.html",
       kUntrustedDesktopOrigin},
      {"http on the asset host with a port", "desktop", "http://morvane.localhost:8080/x?y#z",
       kUntrustedDesktopOrigin},
      {"https on the asset host", "desktop", "https://morvane.localhost/", kUntrustedDesktopOrigin},
      {"http on another host", "desktop", "http://localhost/", kUntrustedDesktopOrigin},
      {"http on a longer host", "desktop", "http://morvane.localhost.evil.test/",
       kUntrustedDesktopOrigin},
      {"asset host as user name", "desktop", "http://morvane.localhost@evil.test/",
       kUntrustedDesktopOrigin},
      {"workspace origin", "desktop", "https://workspace.morvane.test/", kUntrustedDesktopOrigin},
      {"blank page", "desktop", "about:blank", kUntrustedDesktopOrigin},
      {"file page", "desktop", "file:///tmp/index.html", kUntrustedDesktopOrigin},
      {"data page", "desktop", "data:text/html,hi", kUntrustedDesktopOrigin},
      {"unparsable URL", "desktop", "http://[::1", kUntrustedDesktopOrigin},
      {"no URL in the record", "desktop", std::nullopt, kWindowUnavailable},
      {"workspace window", "workspace", "morvane://localhost/index.html",
       kDesktopControlsLocalOnly},
      {"label in capitals", "Desktop", "morvane://localhost/index.html", kDesktopControlsLocalOnly},
      {"label with a suffix", "desktop2", "morvane://localhost/index.html",
       kDesktopControlsLocalOnly},
      {"label test before URL", "workspace", std::nullopt, kDesktopControlsLocalOnly},
  };
  // Lists the packaged scheme and no http form, which is why the http rows above are refused even
  // on the asset host.
  const platform::AssetOrigin assets{{{"morvane", std::nullopt}}};
  for (const auto& row : rows) {
    expect_verdict(require_local_origin({row.label, row.url, true, true}, assets), row.message,
                   row.name);
  }
}

TEST(OriginGate, ReminderSourceIsTheWorkspaceWindowOnItsOrigin) {
  // A wrong label and a wrong origin share one message here, so kWindowUnavailable appears only
  // for the workspace window with no URL. The last row has neither the label nor a URL and is
  // refused for the label. An explicit port 443 is the https default and leaves the origin the
  // same; 8443 does not.
  const CallerRow rows[] = {
      {"workspace root", "workspace", "https://workspace.morvane.test/", std::nullopt},
      {"a workspace page", "workspace", "https://workspace.morvane.test/calls?x#y", std::nullopt},
      {"explicit default port", "workspace", "https://workspace.morvane.test:443/", std::nullopt},
      {"upper-case host", "workspace", "https://WORKSPACE.morvane.test/", std::nullopt},
      {"another port", "workspace", "https://workspace.morvane.test:8443/",
       kUntrustedReminderSource},
      {"plain http", "workspace", "http://workspace.morvane.test/", kUntrustedReminderSource},
      {"look-alike host", "workspace", "https://workspace.morvane.test.evil.test/",
       kUntrustedReminderSource},
      {"another origin", "workspace", "https://evil.test/", kUntrustedReminderSource},
      {"the local page", "workspace", "morvane://localhost/index.html", kUntrustedReminderSource},
      {"unparsable URL", "workspace", "https://[::1", kUntrustedReminderSource},
      {"no URL in the record", "workspace", std::nullopt, kWindowUnavailable},
      {"the settings window", "desktop", "https://workspace.morvane.test/",
       kUntrustedReminderSource},
      {"label in capitals", "Workspace", "https://workspace.morvane.test/",
       kUntrustedReminderSource},
      {"label test before URL", "desktop", std::nullopt, kUntrustedReminderSource},
  };
  // No list of asset forms is passed, since the packaged page is never a source of reminders.
  for (const auto& row : rows) {
    expect_verdict(require_workspace_source({row.label, row.url, true, true}), row.message,
                   row.name);
  }
}

}  // namespace
}  // namespace morvane::controls
