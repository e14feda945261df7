// The keys of a browser's app window, the same on every system: reload, back and forward, zoom,
// find in page and print. The web view asks only about input its page left alone.
#pragma once

#include <span>

#include "platform/web_shell.hpp"

namespace morvane::workspace {

// What `chord` does in the workspace window. Ctrl+K stays the page's lookup key, and any chord
// not in the table does nothing, so that a page keeps every key it has not been promised away.
[[nodiscard]] platform::BrowserAction browser_action(const platform::KeyChord& chord);

// The zoom levels the keys and Ctrl+wheel step through, a browser's usual ones; 1 is the page's
// own size.
inline constexpr double kZoomLevels[] = {0.5,  0.67, 0.75, 0.8, 0.9, 1.0, 1.1,
                                         1.25, 1.5,  1.75, 2.0, 2.5, 3.0};

// The zoom level after `action` at `current`: the next level up or down from wherever `current`
// lies (a level between two steps goes to the nearer one in that direction), 1 for a reset, and
// `current` itself for any other action or beyond the last step.
[[nodiscard]] double zoom_after(platform::BrowserAction action, double current);

}  // namespace morvane::workspace
