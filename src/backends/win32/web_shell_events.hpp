// What WebView2 and Win32 tell of keys, failed navigations and context-menu entries, in the core's
// toolkit-neutral terms (platform/web_shell.hpp). The rules themselves are the core's.
#pragma once

#include <windows.h>
// After windows.h, which it needs.
#include <WebView2.h>

#include <string_view>

#include "platform/web_shell.hpp"

namespace morvane::backends::win32 {

struct Modifiers {
  bool ctrl = false;
  bool alt = false;
  bool shift = false;
  bool win = false;
};

// The modifiers held on the calling thread, as the key's message left them (GetKeyState).
[[nodiscard]] Modifiers held_modifiers();

[[nodiscard]] platform::KeyChord chord_of_virtual_key(UINT virtual_key, Modifiers held);

[[nodiscard]] platform::LoadFailureKind failure_kind_of(COREWEBVIEW2_WEB_ERROR_STATUS status);

// A context-menu entry by the name WebView2 gives it (ICoreWebView2ContextMenuItem::get_Name).
[[nodiscard]] platform::MenuEntry menu_entry_of(std::wstring_view name,
                                                COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind);

}  // namespace morvane::backends::win32
