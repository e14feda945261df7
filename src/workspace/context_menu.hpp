// The context menu of a call desk: editing, spelling, the link's address and moving through the
// window's pages. Nothing that opens a window the program would refuse anyway, and nothing that
// saves, prints or inspects the page.
#pragma once

#include <span>
#include <vector>

#include "platform/web_shell.hpp"

namespace morvane::workspace {

// Whether the workspace window's menu keeps an entry of this kind.
[[nodiscard]] bool keeps_menu_entry(platform::MenuEntry entry);

// Which of the web view's entries, in their order, stay in the menu: those the menu keeps, and
// separators only between two kept groups (none first, last or twice in a row).
[[nodiscard]] std::vector<bool> kept_menu_entries(std::span<const platform::MenuEntry> entries);

}  // namespace morvane::workspace
