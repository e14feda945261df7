// What the program's web views allow beyond the page itself: the browser's own tools, menus and
// keys. The same for every window and every backend; a backend sets its web view from it before
// the first page loads. The shipped program is not a browser: a user never saves, prints or
// inspects the workspace through the web view, and no stray browser key reloads it under them.
#pragma once

#include <string_view>

namespace morvane::platform {

enum class BuildKind {
  kDebug,    // a developer's build (NDEBUG not defined)
  kRelease,  // what users get
};

struct WebViewAllowances {
  // The developer tools (F12, Ctrl+Shift+I, the context menu's "Inspect").
  bool dev_tools = false;
  // The bar at the bottom that shows a link's target while the pointer is over it.
  bool status_bar = false;
  // The browser's own keys: find (Ctrl+F, F3), print (Ctrl+P), reload (F5, Ctrl+R), zoom (Ctrl+
  // plus, minus), the developer tools' keys, Back and Forward. Moving and editing keys (Home,
  // End, Ctrl+C, Ctrl+V, Ctrl+A, Ctrl+Z) are the page's and stay whatever this says.
  bool browser_accelerators = false;
  // The browser's own zoom by Ctrl+wheel and pinch.
  bool zoom = false;
};

// This build's kind. Threads: any.
[[nodiscard]] BuildKind current_build();

[[nodiscard]] WebViewAllowances web_view_allowances(BuildKind build);

// Whether an entry of the web view's own context menu stays, by its unlocalised name (WebView2's
// "saveAs", "copy", ...): the entries that edit or copy the page's text do; saving, printing,
// sharing, opening elsewhere and every entry of a name not known here do not, and "Inspect" only
// where the developer tools are allowed.
[[nodiscard]] bool keeps_context_menu_entry(std::string_view name,
                                            const WebViewAllowances& allowances);

}  // namespace morvane::platform
