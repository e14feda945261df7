// What the bridge's two halves say to each other: the web-process extension sends an invoke
// message for each page call, the program answers it with a reply message. Both halves include
// this, so the names cannot drift apart.
#pragma once

#include <cstddef>

namespace morvane::gtk::bridge {

// Parameters "(ayays)": the command name and the JSON text of its arguments as UTF-8 bytes with
// their length (a NUL or anything after it travels too), then the URL of the document that made
// the call, or "" when that document is no longer the one its window has committed to.
inline constexpr const char* kInvokeMessage = "morvane.invoke";
inline constexpr const char* kInvokeType = "(ayays)";
// Parameters "(bs)": whether the call succeeded, then the JSON result or the refusal message.
inline constexpr const char* kReplyMessage = "morvane.reply";
inline constexpr const char* kReplyType = "(bs)";
// What a page is told when its call never reached the program's command handler.
inline constexpr const char* kBridgeUnavailable = "Command bridge unavailable";

// No call needs more: a longer name or argument text is cut to one byte past these, which is
// still too long for the program to accept, so a huge call costs the page and never the program.
inline constexpr std::size_t kMaxCarriedNameBytes = 256;
inline constexpr std::size_t kMaxCarriedArgumentBytes = 1024 * 1024;

}  // namespace morvane::gtk::bridge
