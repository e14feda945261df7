// Fuzzes the bridge's web messages as a page's script sends them (any page the window shows can
// send one): a message read as a call keeps its text exactly, and the reply made for any id and
// answer is one JSON object that names that id.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "base/json_strict.hpp"
#include "platform/common/web_message.hpp"

using morvane::platform::common::read_web_message;
using morvane::platform::common::web_message_reply;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto message = read_web_message(input);
  if (message.is_call && !message.id) std::abort();
  if (message.is_call) {
    const auto again = nlohmann::json::parse(input);
    if (again["command"] != message.command || again["args"] != message.args_json) std::abort();
  }
  const auto id = message.id.value_or(0);
  for (const auto& reply : {morvane::platform::Reply(std::string(input)),
                            morvane::platform::Reply(std::unexpected(std::string(input)))}) {
    const auto text = web_message_reply(id, reply);
    const auto parsed = morvane::base::parse_strict_json(text);
    if (!parsed || !parsed->is_object() || (*parsed)["id"] != id) std::abort();
  }
  return 0;
}
