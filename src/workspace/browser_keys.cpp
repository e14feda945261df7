#include "workspace/browser_keys.hpp"

#include <algorithm>
#include <iterator>

namespace morvane::workspace {

using platform::BrowserAction;
using platform::InputKey;
using platform::KeyChord;

namespace {

struct Binding {
  KeyChord chord;
  BrowserAction action;
};

constexpr KeyChord plain(InputKey key) {
  return {key, false, false, false, false};
}
constexpr KeyChord ctrl(InputKey key) {
  return {key, true, false, false, false};
}
constexpr KeyChord alt(InputKey key) {
  return {key, false, true, false, false};
}

// Exactly these chords, no other modifier held: Ctrl+Shift+R, say, is left to the page.
constexpr Binding kBindings[] = {
    {plain(InputKey::kF5), BrowserAction::kReload},
    {ctrl(InputKey::kR), BrowserAction::kReload},
    {plain(InputKey::kBrowserRefresh), BrowserAction::kReload},
    {alt(InputKey::kLeft), BrowserAction::kBack},
    {alt(InputKey::kRight), BrowserAction::kForward},
    {plain(InputKey::kBrowserBack), BrowserAction::kBack},
    {plain(InputKey::kBrowserForward), BrowserAction::kForward},
    {plain(InputKey::kMouseBack), BrowserAction::kBack},
    {plain(InputKey::kMouseForward), BrowserAction::kForward},
    {ctrl(InputKey::kPlus), BrowserAction::kZoomIn},
    {ctrl(InputKey::kMinus), BrowserAction::kZoomOut},
    {ctrl(InputKey::kZero), BrowserAction::kZoomReset},
    {ctrl(InputKey::kWheelUp), BrowserAction::kZoomIn},
    {ctrl(InputKey::kWheelDown), BrowserAction::kZoomOut},
    {ctrl(InputKey::kF), BrowserAction::kFind},
    {ctrl(InputKey::kP), BrowserAction::kPrint},
};

}  // namespace

BrowserAction browser_action(const KeyChord& chord) {
  // Ctrl+K is the page's lookup key, whatever else is held; it is named here so that no later
  // row can take it.
  if (chord.key == InputKey::kK) return BrowserAction::kNone;
  const auto* found = std::ranges::find(kBindings, chord, &Binding::chord);
  return found == std::end(kBindings) ? BrowserAction::kNone : found->action;
}

double zoom_after(BrowserAction action, double current) {
  // Levels differ by far more than this; a level set through the toolkit may come back rounded.
  constexpr double kSame = 0.005;
  switch (action) {
    case BrowserAction::kZoomReset:
      return 1.0;
    case BrowserAction::kZoomIn: {
      const auto* next =
          std::ranges::find_if(kZoomLevels, [&](double level) { return level > current + kSame; });
      return next == std::end(kZoomLevels) ? current : *next;
    }
    case BrowserAction::kZoomOut: {
      const auto below =
          std::ranges::find_if(std::rbegin(kZoomLevels), std::rend(kZoomLevels),
                               [&](double level) { return level < current - kSame; });
      return below == std::rend(kZoomLevels) ? current : *below;
    }
    default:
      return current;
  }
}

}  // namespace morvane::workspace
