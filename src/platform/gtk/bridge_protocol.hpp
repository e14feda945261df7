// What the bridge's two halves say to each other: the web-process extension sends an invoke
// message for each page call, the program answers it with a reply message. Both halves include
// this, so the names cannot drift apart.
#pragma once

namespace morvane::gtk::bridge {

// Parameters "(ss)": the command name and the JSON text of its arguments.
inline constexpr const char* kInvokeMessage = "morvane.invoke";
inline constexpr const char* kInvokeType = "(ss)";
// Parameters "(bs)": whether the call succeeded, then the JSON result or the refusal message.
inline constexpr const char* kReplyMessage = "morvane.reply";
inline constexpr const char* kReplyType = "(bs)";
// What a page is told when its call never reached the program's command handler.
inline constexpr const char* kBridgeUnavailable = "Command bridge unavailable";

}  // namespace morvane::gtk::bridge
