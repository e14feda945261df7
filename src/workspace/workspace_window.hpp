// The window that hosts the remote workspace, kept on the workspace origin.
#pragma once

#include <string>
#include <string_view>

#include "platform/window.hpp"

namespace morvane::workspace {

// Ctrl+K (Ctrl+Shift+K too) follows the page's carrier-lookup link, unless the user is typing.
inline constexpr std::string_view kLookupShortcutScript =
    "document.addEventListener('keydown',e=>{if(e.ctrlKey&&e.key.toLowerCase()==='k'&&!document."
    "activeElement?.matches('input,textarea,[contenteditable=true]')){const "
    "link=document.querySelector('a[href=\"/lookup\"]');if(link){e.preventDefault();link.click();}"
    "}});";

// The workspace origin's root: the window's first page, and where a reconnect takes it.
[[nodiscard]] std::string workspace_home();

// Label, title, sizes, the lookup script for the top-level document, the navigation rule (the
// workspace origin loads; passing outside links go to the desktop) and the new-window rule
// (never a window; a passing link goes to the desktop).
[[nodiscard]] platform::WindowSpec workspace_window_spec();

}  // namespace morvane::workspace
