// The program's half of the bridge messages: reading an invoke message and answering it.
#pragma once

#include <webkit2/webkit2.h>

#include <optional>
#include <string>

#include "platform/bridge.hpp"

namespace morvane::gtk {

struct InvokeMessage {
  std::string name;       // bytes as sent, a NUL included
  std::string args_json;  // bytes as sent
  std::string page_url;   // the calling document's URL; "" when it is no longer the current one
};

// The call an invoke message carries; nothing when the message is not one.
[[nodiscard]] std::optional<InvokeMessage> decode_invoke(WebKitUserMessage* message);

// Threads: event-loop thread only.
void send_reply(WebKitUserMessage* message, const platform::Reply& reply);

}  // namespace morvane::gtk
