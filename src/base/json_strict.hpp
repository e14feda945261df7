// Strict JSON for outside input: RFC 8259 text only, no trailing text, valid UTF-8, and no
// object that names a member twice (a duplicate would let two readers see different values).
#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <string_view>

namespace morvane::base {

enum class JsonError { kSyntax, kDuplicateMember };

[[nodiscard]] std::expected<nlohmann::json, JsonError> parse_strict_json(std::string_view text);

// RFC 8259 text with no byte-order mark and no trailing text; `watch` sees every parse event, for
// readers with their own rule on repeated members.
[[nodiscard]] std::expected<nlohmann::json, JsonError> parse_json_text(
    std::string_view text, const nlohmann::json::parser_callback_t& watch);

}  // namespace morvane::base
