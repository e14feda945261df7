// The program's half of the bridge messages: reading an invoke message and answering it.
#pragma once

#include <webkit2/webkit2.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/bridge.hpp"

namespace morvane::backends::gtk {

// The call an invoke message carries, its caller record filled from what the web process
// reported of the calling document and from the window the message arrived at; nothing when the
// message is not an invoke message. `respond` is left for the caller to set.
[[nodiscard]] std::optional<platform::CommandCall> decode_invoke(WebKitUserMessage* message,
                                                                 std::string_view window_label);

// Threads: event-loop thread only.
void send_reply(WebKitUserMessage* message, const platform::Reply& reply);

}  // namespace morvane::backends::gtk
