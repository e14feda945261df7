/*
 * Turns a page's message text into a call, and the outcome of a call into reply text. The reader
 * fills in the id before it judges the rest, so a malformed call can still be answered under its
 * number.
 */
#include "platform/common/web_message.hpp"

#include "base/json_strict.hpp"

namespace morvane::platform::common {
namespace {

std::optional<std::uint64_t> id_of(const nlohmann::json& value) {
  // Negative numbers and fractions stop here, before the conversion.
  if (!value.is_number_unsigned()) return std::nullopt;
  const auto id = value.get<std::uint64_t>();
  if (id > kMaxWebMessageId) return std::nullopt;
  return id;
}

}  // namespace

WebMessageCall read_web_message(std::string_view text) {
  WebMessageCall message;
  if (text.size() > kMaxWebMessageBytes) return message;
  const auto parsed = base::parse_strict_json(text);
  if (!parsed || !parsed->is_object()) return message;
  const auto id = parsed->find("id");
  if (id != parsed->end()) message.id = id_of(*id);
  const auto command = parsed->find("command");
  const auto args = parsed->find("args");
  // Three members with all three names found leave no room for a fourth.
  if (!message.id || parsed->size() != 3 || command == parsed->end() || args == parsed->end() ||
      !command->is_string() || !args->is_string()) {
    return message;
  }
  message.command = command->get<std::string>();
  message.args_json = args->get<std::string>();
  message.is_call = true;
  return message;
}

std::string web_message_reply(std::uint64_t id, const platform::Reply& reply) {
  std::string text = R"({"id":)" + std::to_string(id);
  if (reply) {
    text += R"(,"ok":true,"result":)";
    // The result is pasted in unescaped, so text that does not parse would spoil the whole reply.
    text += base::parse_strict_json(*reply) ? std::string_view(*reply) : "null";
  } else {
    text += R"(,"ok":false,"error":)";
    // Invalid UTF-8 is replaced, where dump() would by default throw.
    text += nlohmann::json(reply.error())
                .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
  text += '}';
  return text;
}

}  // namespace morvane::platform::common
