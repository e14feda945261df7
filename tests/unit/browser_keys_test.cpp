/*
 * Checks which browser action a key chord maps to and which zoom level an action leads to, first
 * through the free functions and then through the workspace window's spec. The first two tests are
 * tables whose rows run independently: a failed expectation prints the row's name and the loop
 * goes on. The last test takes a few of the same cases through the spec, to show that the window
 * is wired to this behaviour.
 */
#include "workspace/browser_keys.hpp"

#include <gtest/gtest.h>

#include "workspace/workspace_window.hpp"

namespace morvane::workspace {
namespace {

using platform::BrowserAction;
using platform::InputKey;
using platform::KeyChord;

// The flags go by position, in the order Ctrl, Alt, Shift, Meta, so with(InputKey::kLeft, false,
// true) is Alt+Left. They are all bools, so a swapped pair still compiles and tests another chord.
KeyChord with(InputKey key, bool ctrl = false, bool alt = false, bool shift = false,
              bool meta = false) {
  return {key, ctrl, alt, shift, meta};
}

// Modifiers have to match exactly, extra ones included: P with Ctrl prints, but P with Ctrl and
// Alt gives kNone. A binding is therefore pinned from both sides, by a row for the chord itself
// and, for many, by rows that differ in one modifier. When adding a binding, add its near misses
// too.
TEST(BrowserKeys, EachChordDoesWhatABrowsersAppWindowDoes) {
  struct Row {
    const char* name;
    KeyChord chord;
    BrowserAction action;
  };
  const Row rows[] = {
      {"F5 reloads", with(InputKey::kF5), BrowserAction::kReload},
      {"Ctrl+R reloads", with(InputKey::kR, true), BrowserAction::kReload},
      {"the keyboard's reload key", with(InputKey::kBrowserRefresh), BrowserAction::kReload},
      {"Alt+Left goes back", with(InputKey::kLeft, false, true), BrowserAction::kBack},
      {"Alt+Right goes forward", with(InputKey::kRight, false, true), BrowserAction::kForward},
      {"the keyboard's back key", with(InputKey::kBrowserBack), BrowserAction::kBack},
      {"the keyboard's forward key", with(InputKey::kBrowserForward), BrowserAction::kForward},
      {"the mouse's back button", with(InputKey::kMouseBack), BrowserAction::kBack},
      {"the mouse's forward button", with(InputKey::kMouseForward), BrowserAction::kForward},
      {"Ctrl+plus zooms in", with(InputKey::kPlus, true), BrowserAction::kZoomIn},
      {"Ctrl+minus zooms out", with(InputKey::kMinus, true), BrowserAction::kZoomOut},
      {"Ctrl+0 resets the zoom", with(InputKey::kZero, true), BrowserAction::kZoomReset},
      {"Ctrl+wheel up zooms in", with(InputKey::kWheelUp, true), BrowserAction::kZoomIn},
      {"Ctrl+wheel down zooms out", with(InputKey::kWheelDown, true), BrowserAction::kZoomOut},
      {"Ctrl+F finds in the page", with(InputKey::kF, true), BrowserAction::kFind},
      {"Ctrl+P prints", with(InputKey::kP, true), BrowserAction::kPrint},
      // The page's own keys and everything near a binding stay the page's.
      {"Ctrl+K is the page's lookup", with(InputKey::kK, true), BrowserAction::kNone},
      {"Ctrl+Shift+K too", with(InputKey::kK, true, false, true), BrowserAction::kNone},
      {"Alt+Ctrl+K too", with(InputKey::kK, true, true), BrowserAction::kNone},
      {"a plain R types", with(InputKey::kR), BrowserAction::kNone},
      {"Ctrl+Shift+R is not a reload here", with(InputKey::kR, true, false, true),
       BrowserAction::kNone},
      {"Ctrl+F5 is not a reload here", with(InputKey::kF5, true), BrowserAction::kNone},
      {"plain Left moves the caret", with(InputKey::kLeft), BrowserAction::kNone},
      {"Ctrl+Left moves by word", with(InputKey::kLeft, true), BrowserAction::kNone},
      {"Alt+Shift+Left selects", with(InputKey::kLeft, false, true, true), BrowserAction::kNone},
      {"a plain wheel scrolls", with(InputKey::kWheelUp), BrowserAction::kNone},
      {"Super+plus is the desktop's", with(InputKey::kPlus, false, false, false, true),
       BrowserAction::kNone},
      {"Ctrl+Alt+P is not print", with(InputKey::kP, true, true), BrowserAction::kNone},
      {"Ctrl+mouse back is not back", with(InputKey::kMouseBack, true), BrowserAction::kNone},
      {"any other key", with(InputKey::kOther, true), BrowserAction::kNone},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(browser_action(row.chord), row.action) << row.name;
  }
}

// A step goes to the nearest level beyond the current one, and a value very close to a level
// counts as being on it. Zooming in from 1.0999 thus gives 1.25, as from 1.1, and not 1.1 again,
// which would look like a key press without effect. From 1.2, which is no level, in gives 1.25 and
// out gives 1.1.
TEST(BrowserKeys, ZoomStepsThroughTheLevelsAndStopsAtTheEnds) {
  struct Row {
    const char* name;
    BrowserAction action;
    double from;
    double to;
  };
  // The rows at 3.0 and 0.5 pin the two ends of the range, where a further step returns the same
  // level. Actions other than the three zoom ones must hand the level back unchanged.
  const Row rows[] = {
      {"in from the page's size", BrowserAction::kZoomIn, 1.0, 1.1},
      {"out from the page's size", BrowserAction::kZoomOut, 1.0, 0.9},
      {"in from a level the toolkit rounded", BrowserAction::kZoomIn, 1.0999, 1.25},
      {"out from a level the toolkit rounded", BrowserAction::kZoomOut, 0.9001, 0.8},
      {"in from between two levels", BrowserAction::kZoomIn, 1.2, 1.25},
      {"out from between two levels", BrowserAction::kZoomOut, 1.2, 1.1},
      {"in at the top stays", BrowserAction::kZoomIn, 3.0, 3.0},
      {"out at the bottom stays", BrowserAction::kZoomOut, 0.5, 0.5},
      {"reset from anywhere", BrowserAction::kZoomReset, 2.5, 1.0},
      {"another action keeps the level", BrowserAction::kReload, 1.5, 1.5},
  };
  for (const auto& row : rows) {
    // Allows just a few units in the last place, so the result has to be the level itself: 1.0999
    // would not pass for 1.1.
    EXPECT_DOUBLE_EQ(zoom_after(row.action, row.from), row.to) << row.name;
  }
}

TEST(BrowserKeys, TheWorkspaceWindowAnswersThemAndChecksSpelling) {
  const auto spec = workspace_window_spec();
  // An assertion rather than an expectation, because the lines below dereference the optional,
  // which is undefined when it is empty.
  ASSERT_TRUE(spec.browser_keys.has_value());
  EXPECT_EQ(spec.browser_keys->action(with(InputKey::kF5)), BrowserAction::kReload);
  // A chord the window must leave to the page, so that a spec answering every Ctrl chord would
  // fail here.
  EXPECT_EQ(spec.browser_keys->action(with(InputKey::kK, true)), BrowserAction::kNone);
  EXPECT_DOUBLE_EQ(spec.browser_keys->zoom_after(BrowserAction::kZoomIn, 1.0), 1.1);
  EXPECT_TRUE(spec.spell_checking);
}

}  // namespace
}  // namespace morvane::workspace
