// What WebKitGTK and GDK tell of input, context menus and failed loads, in the core's
// toolkit-neutral terms (platform/web_shell.hpp), and the web context's share of the web shell:
// the cookie store and spelling. The rules themselves are the core's.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <optional>

#include "platform/web_shell.hpp"

namespace morvane::backends::gtk {

[[nodiscard]] platform::KeyChord chord_of_key(const GdkEventKey& event);
// An arrow key the page reported it left alone (bridge_protocol.hpp, kKeyMessage), by its DOM
// key name; kOther for any other name.
[[nodiscard]] platform::KeyChord chord_of_page_arrow(const char* key, bool ctrl, bool alt,
                                                     bool shift, bool meta);
// Buttons 8 and 9, the mouse's back and forward; nullopt for every other button.
[[nodiscard]] std::optional<platform::KeyChord> chord_of_button(const GdkEventButton& event);
// A wheel turn with the modifiers held; nullopt for sideways scrolling and for a smooth scroll
// that has not yet added up to one step of the wheel (`smooth_sum` keeps what it has).
[[nodiscard]] std::optional<platform::KeyChord> chord_of_scroll(const GdkEventScroll& event,
                                                                double& smooth_sum);

[[nodiscard]] platform::MenuEntry menu_entry_of(WebKitContextMenuItem* item);

// `network_available` is what the system's network monitor says now: without a network every
// failure to connect is the network's.
[[nodiscard]] platform::LoadFailureKind failure_kind_of(const GError* error,
                                                        bool network_available);

// Keeps the context's cookies in a store of its own in the web view's data folder (the folder
// WebKit keeps the default context's local storage in), the folder readable by the user alone
// (0700) and the store too (0600). Threads: event-loop thread, before the first page loads.
void keep_cookies(WebKitWebContext* context);

// Turns spelling on for the context, in the languages of the user's locale. Threads: event-loop
// thread.
void check_spelling(WebKitWebContext* context);

}  // namespace morvane::backends::gtk
