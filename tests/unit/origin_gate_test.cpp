#include "controls/origin_gate.hpp"

#include <gtest/gtest.h>

#include "controls/admission.hpp"
#include "support/fake_platform.hpp"

namespace morvane::controls {
namespace {

// The forms a backend serves the page under decide alone: the http form holds only where a
// backend lists it, and then for exactly its host.
TEST(OriginGate, LocalPageFormsOfEachBackend) {
  const platform::AssetOrigin scheme_only{{{"morvane", std::nullopt}}};
  const platform::AssetOrigin with_http{{{"morvane", std::nullopt}, {"http", "morvane.localhost"}}};
  struct Row {
    const char* name;
    std::string_view url;
    bool scheme_only, with_http;
  };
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
  for (const auto& row : rows) {
    EXPECT_EQ(is_local_page_url(row.url, scheme_only), row.scheme_only) << row.name;
    EXPECT_EQ(is_local_page_url(row.url, with_http), row.with_http) << row.name;
  }
}

TEST(OriginGate, JudgesTheCallingWindowAndItsCurrentPage) {
  struct Row {
    const char* name;
    std::string label;
    std::optional<std::string> url;           // nullopt: the window cannot answer
    std::optional<std::string_view> message;  // nullopt: admitted
  };
  const Row rows[] = {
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
      {"window cannot answer", "desktop", std::nullopt, kWindowUnavailable},
      {"workspace window", "workspace", "morvane://localhost/index.html",
       kDesktopControlsLocalOnly},
      {"label in capitals", "Desktop", "morvane://localhost/index.html", kDesktopControlsLocalOnly},
      {"label with a suffix", "desktop2", "morvane://localhost/index.html",
       kDesktopControlsLocalOnly},
      {"label test before URL", "workspace", std::nullopt, kDesktopControlsLocalOnly},
  };
  for (const auto& row : rows) {
    testing::FakeApp app;
    auto window = app.add_window(row.label, row.url.value_or(""));
    if (!row.url) window->set_url_unavailable();
    const auto result = require_local_origin(app, *window);
    if (row.message) {
      ASSERT_FALSE(result) << row.name;
      EXPECT_EQ(result.error(), *row.message) << row.name;
    } else {
      EXPECT_TRUE(result) << row.name << ": " << (result ? "" : result.error());
    }
  }
}

}  // namespace
}  // namespace morvane::controls
