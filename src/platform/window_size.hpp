// The first size of a window, fitted to the screen it opens on: a window larger than a small
// laptop's screen would open with its title bar or its buttons out of reach.
#pragma once

#include "platform/window.hpp"

namespace morvane::platform {

struct Size {
  int width = 0;
  int height = 0;
  bool operator==(const Size&) const = default;
};

// The page's size for a window built from `spec` on a monitor whose work area (the screen less
// panels and task bars) is `work_area`, with `frame` the room the window's own frame takes around
// the page (title bar, borders); all three in the same units. The WindowSpec's size where it fits;
// otherwise as large as the work area allows, but never below the WindowSpec's least size, which
// stays the window's limit whatever the screen. A work area the backend could not learn (zero or
// less across) leaves that side as the WindowSpec has it. Threads: any.
[[nodiscard]] Size fit_to_work_area(const WindowSpec& spec, Size work_area, Size frame = {});

}  // namespace morvane::platform
