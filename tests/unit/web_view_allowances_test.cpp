// What the program's web views allow of the browser: nothing of it in what users get, the
// developer tools in a developer's build, and of the context menu only what edits text.
#include "platform/web_view_allowances.hpp"

#include <gtest/gtest.h>

namespace morvane::platform {
namespace {

TEST(WebViewAllowances, UsersGetNoneOfTheBrowsersToolsDevelopersGetItsDeveloperTools) {
  const auto shipped = web_view_allowances(BuildKind::kRelease);
  EXPECT_FALSE(shipped.dev_tools);
  EXPECT_FALSE(shipped.status_bar);
  EXPECT_FALSE(shipped.browser_accelerators);
  EXPECT_FALSE(shipped.zoom);
  const auto debug = web_view_allowances(BuildKind::kDebug);
  EXPECT_TRUE(debug.dev_tools);
  // Only the tools: the keys and the bar are the same as users have them.
  EXPECT_FALSE(debug.status_bar);
  EXPECT_FALSE(debug.browser_accelerators);
}

TEST(WebViewAllowances, TheContextMenuKeepsOnlyWhatEditsOrCopiesText) {
  struct Row {
    std::string_view name;
    bool in_release, in_debug;
  };
  const Row rows[] = {
      {"copy", true, true},
      {"paste", true, true},
      {"cut", true, true},
      {"selectAll", true, true},
      {"undo", true, true},
      {"spellCheck", true, true},
      {"saveAs", false, false},
      {"print", false, false},
      {"saveImageAs", false, false},
      {"saveLinkAs", false, false},
      {"openLinkInNewWindow", false, false},
      {"createQrCode", false, false},
      {"share", false, false},
      {"webCapture", false, false},
      {"reload", false, false},
      {"back", false, false},
      {"inspectElement", false, true},
      {"extension", false, false},
      {"custom", false, false},
      {"aNameNoRuntimeHasYet", false, false},
      {"", false, false},
      {"Copy", false, false},
  };
  const auto shipped = web_view_allowances(BuildKind::kRelease);
  const auto debug = web_view_allowances(BuildKind::kDebug);
  for (const auto& row : rows) {
    EXPECT_EQ(keeps_context_menu_entry(row.name, shipped), row.in_release) << row.name;
    EXPECT_EQ(keeps_context_menu_entry(row.name, debug), row.in_debug) << row.name;
  }
}

}  // namespace
}  // namespace morvane::platform
