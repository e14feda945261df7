// The bridge's messages where a web view carries them as text (WebView2's web messages): a page
// call {"id", "command", "args"} in, a reply {"id", "ok", "result" or "error"} out. The page's
// half is the bridge script of the backend that uses them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/bridge.hpp"

namespace morvane::platform::common {

// More than any call needs (the core refuses argument text over 64 KiB); a longer message is
// not read at all.
inline constexpr std::size_t kMaxWebMessageBytes = 4 * 1024 * 1024;
// The largest call number a page's script counts to: integers beyond it are not exact in script.
inline constexpr std::uint64_t kMaxWebMessageId = (std::uint64_t{1} << 53) - 1;

struct WebMessageCall {
  // The number the page awaits the reply under, whenever the message is a JSON object with a
  // readable one, even if the rest is not a call: the page is then still told.
  std::optional<std::uint64_t> id;
  // Whether the message is exactly a call: an object of the three members and no other, "id" an
  // integer from 0 to kMaxWebMessageId, "command" and "args" strings.
  bool is_call = false;
  std::string command;
  std::string args_json;  // the JSON text of the arguments, as the page gave it
};

// Reads `text` strictly (RFC 8259, valid UTF-8, no member named twice). Threads: any.
[[nodiscard]] WebMessageCall read_web_message(std::string_view text);

// The reply to call `id`: the result's JSON text as it is, or the refusal message as a string. A
// result that strict JSON does not read is sent as null. Threads: any.
[[nodiscard]] std::string web_message_reply(std::uint64_t id, const platform::Reply& reply);

}  // namespace morvane::platform::common
