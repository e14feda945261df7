/*
 * Tests the rule that trims the web view's context menu. The rule takes the offered entries and
 * returns one keep flag for each, and a helper applies those flags so that the table can compare
 * whole menus. The last test calls the rule through the workspace window's spec, which shows that
 * the window really carries it.
 */
#include "workspace/context_menu.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "workspace/workspace_window.hpp"

namespace morvane::workspace {
namespace {

using platform::MenuEntry;

// The entries kept, in order.
std::vector<MenuEntry> menu_after(const std::vector<MenuEntry>& offered) {
  // The flags run parallel to the offered entries: {kOther, kCopy, kOther} with {false, true,
  // false} gives {kCopy}.
  const auto kept = kept_menu_entries(offered);
  EXPECT_EQ(kept.size(), offered.size());
  std::vector<MenuEntry> out;
  // A size mismatch only records a failure and the test goes on, so the loop is bounded by both
  // lengths.
  for (std::size_t i = 0; i < offered.size() && i < kept.size(); ++i) {
    if (kept[i]) out.push_back(offered[i]);
  }
  return out;
}

TEST(ContextMenu, KeepsWhatACallDeskUsesAndNothingThatOpensSavesOrInspects) {
  struct Row {
    const char* name;
    std::vector<MenuEntry> offered;
    std::vector<MenuEntry> kept;
  };
  using enum MenuEntry;
  // Separators are judged after the other entries are dropped. In the row about folding, kSavePage
  // goes, which leaves three separators between kCopy and kPaste. They become one, and those at
  // the start and end vanish. Because entries compare by kind, the table does not fix which of the
  // three survives.
  const Row rows[] = {
      {"a page's background",
       {kBack, kForward, kReload, kSeparator, kSavePage, kPrintPage, kSeparator, kInspectElement,
        kViewSource},
       {kBack, kForward, kReload}},
      {"a link",
       {kOpenLink, kOpenLinkInNewWindow, kDownloadLink, kCopyLinkAddress, kSeparator,
        kInspectElement},
       {kCopyLinkAddress}},
      {"a text field with a misspelt word",
       {kSpellingGuess, kSpellingGuess, kSeparator, kIgnoreSpelling, kLearnSpelling, kSeparator,
        kUndo, kRedo, kSeparator, kCut, kCopy, kPaste, kDelete, kSeparator, kSelectAll, kSeparator,
        kInputMethods, kUnicodeControl, kFontAndText},
       {kSpellingGuess, kSpellingGuess, kSeparator, kIgnoreSpelling, kLearnSpelling, kSeparator,
        kUndo, kRedo, kSeparator, kCut, kCopy, kPaste, kDelete, kSeparator, kSelectAll, kSeparator,
        kInputMethods, kUnicodeControl}},
      {"no suggestions for the word",
       {kNoGuessesFound, kSeparator, kCopy},
       {kNoGuessesFound, kSeparator, kCopy}},
      {"an image",
       {kOpenImageInNewWindow, kDownloadImage, kCopyImage, kCopyImageAddress},
       {kCopyImage}},
      {"a media element", {kMedia, kMedia, kSeparator, kInspectElement}, {}},
      {"an entry the program does not know", {kOther, kCopy, kOther}, {kCopy}},
      {"separators around dropped groups fold into one",
       {kSeparator, kCopy, kSeparator, kSavePage, kSeparator, kSeparator, kPaste, kSeparator},
       {kCopy, kSeparator, kPaste}},
      {"nothing offered", {}, {}},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(menu_after(row.offered), row.kept) << row.name;
  }
}

TEST(ContextMenu, TheWorkspaceWindowCarriesTheRule) {
  const auto spec = workspace_window_spec();
  // Stops here if no callback is set, since the call below needs one.
  ASSERT_TRUE(spec.context_menu);
  const std::vector<MenuEntry> offered{MenuEntry::kOpenLinkInNewWindow,
                                       MenuEntry::kCopyLinkAddress};
  // Looks at the raw flags, without the helper: the entry that opens a window goes and the one
  // that copies the address stays.
  EXPECT_EQ(spec.context_menu(offered), (std::vector<bool>{false, true}));
}

}  // namespace
}  // namespace morvane::workspace
