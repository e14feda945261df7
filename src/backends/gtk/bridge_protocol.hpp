// What the bridge's two halves say to each other: the web-process extension sends an invoke
// message for each page call, the program answers it with a reply message. Both halves include
// this, so the names cannot drift apart.
#pragma once

#include <cstddef>

#include "controls/messages.hpp"

namespace morvane::backends::gtk::bridge {

// Parameters "(ayaybbms)": the command name and the JSON text of its arguments as UTF-8 bytes
// with their length (a NUL or anything after it travels too), then what the web process knows of
// the calling document: whether it is its page's main frame, whether it is still the document
// that frame shows, and the URL it was committed with (nothing when that is not known). The web
// process only reports; the program decides.
inline constexpr const char* kInvokeMessage = "morvane.invoke";
inline constexpr const char* kInvokeType = "(ayaybbms)";
// Parameters "(bs)": whether the call succeeded, then the JSON result or the refusal message.
inline constexpr const char* kReplyMessage = "morvane.reply";
inline constexpr const char* kReplyType = "(bs)";
// Parameters "(sbbbb)": an arrow key ("ArrowLeft", ...) pressed with Ctrl, Alt or Meta in the
// top-level document, that the page did not prevent, then Ctrl, Alt, Shift and Meta. WebKit
// answers the toolkit that it handled every arrow key (it scrolls the page with them), so only
// the web process can tell which of them the page left alone.
inline constexpr const char* kKeyMessage = "morvane.key";
inline constexpr const char* kKeyType = "(sbbbb)";

// What a page is told when its call never reached the program's command handler: the core's text,
// as the C string GLib takes.
inline constexpr const char* kBridgeUnavailable = controls::kBridgeUnavailable.data();

// No call needs more: a longer name or argument text is cut to one byte past these, which is
// still too long for the program to accept, so a huge call costs the page and never the program.
inline constexpr std::size_t kMaxCarriedNameBytes = 256;
inline constexpr std::size_t kMaxCarriedArgumentBytes = 1024 * 1024;

}  // namespace morvane::backends::gtk::bridge
