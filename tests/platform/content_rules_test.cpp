/*
 * Checks the content rules handed to WebKit: the pattern that recognises the program's own origin,
 * and the complete JSON list built around it. The pattern is tried on sample addresses, while the
 * list is compared as text, so a change in the order or spelling of its rules fails the test.
 */
#include "platform/common/content_rules.hpp"

#include <gtest/gtest.h>

#include <regex>

namespace morvane::platform::common {
namespace {

// WebKit's URL filters are a subset of ECMAScript's regular expressions, matched against the
// serialised URL of each load; the same pattern under std::regex shows which URLs it takes.
TEST(ContentRules, TheOriginPatternTakesTheOriginsPagesOnly) {
  const std::regex pattern(origin_pattern("https://workspace.morvane.test"));
  struct Row {
    const char* name;
    const char* url;
    bool matches;
  };
  const Row rows[] = {
      {"the root", "https://workspace.morvane.test/", true},
      {"a page", "https://workspace.morvane.test/saved?x=1#top", true},
      {"another port", "https://workspace.morvane.test:8443/", false},
      {"a longer host", "https://workspace.morvane.test.evil.test/", false},
      {"a dot taken for any letter", "https://workspaceXmorvane.test/", false},
      {"a user name", "https://me@workspace.morvane.test/", false},
      {"the origin as a user name", "https://workspace.morvane.test@evil.test/", false},
      {"clear text", "http://workspace.morvane.test/", false},
      {"elsewhere, naming the origin", "https://evil.test/https://workspace.morvane.test/", false},
  };
  for (const auto& row : rows) {
    // regex_search accepts a match anywhere in the text, so it is the pattern's own "^" that
    // rejects the address naming the origin further on, and its closing slash that rejects a
    // longer host or a port.
    EXPECT_EQ(std::regex_search(row.url, pattern), row.matches) << row.name;
  }
}

TEST(ContentRules, TopLevelDocumentsElsewhereAndClearTextEverywhereAreBlocked) {
  // The order matters, since "ignore-previous-rules" lifts only the rules before it: first all
  // top-level documents are blocked, then the origin is let through, and the blocks for http and
  // ws come last so that the exception cannot lift them. In the JSON a doubled backslash stands
  // for the single one in the pattern.
  const auto list = content_rule_list({"https://workspace.morvane.test", {"http", "ws"}});
  EXPECT_EQ(list,
            "["
            R"({"trigger":{"url-filter":".*","resource-type":["document"],)"
            R"("load-context":["top-frame"]},"action":{"type":"block"}},)"
            R"({"trigger":{"url-filter":"^https://workspace\\.morvane\\.test/",)"
            R"("resource-type":["document"],"load-context":["top-frame"]},)"
            R"("action":{"type":"ignore-previous-rules"}},)"
            R"({"trigger":{"url-filter":"^http:"},"action":{"type":"block"}},)"
            R"({"trigger":{"url-filter":"^ws:"},"action":{"type":"block"}}])");
}

}  // namespace
}  // namespace morvane::platform::common
