#include "controls/origin_gate.hpp"

#include <gtest/gtest.h>

#include "support/fake_platform.hpp"

namespace morvane::controls {
namespace {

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
      {"http on the asset host", "desktop", "http://morvane.localhost/index.html", std::nullopt},
      {"http on the asset host with a port", "desktop", "http://morvane.localhost:8080/x?y#z",
       std::nullopt},
      {"http on the asset host, upper case", "desktop", "http://MORVANE.localhost/", std::nullopt},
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
