// The page's half of the bridge on WebView2, and the guard that keeps a script to the top-level
// document: WebView2 runs a document-creation script in every frame's document as well.
#pragma once

#include <string>
#include <string_view>

namespace morvane::backends::win32 {

// Defines `window.morvane` in the top-level document; frames get nothing. Calls travel as web
// messages {id, command, args} (platform/common/web_message.hpp), replies come back by id.
[[nodiscard]] std::string bridge_script();

// `script`, run only where the document is its window's top-level one.
[[nodiscard]] std::string top_level_only(std::string_view script);

}  // namespace morvane::backends::win32
