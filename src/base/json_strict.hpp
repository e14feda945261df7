// Strict JSON for outside input: RFC 8259 text only, no trailing text, valid UTF-8, and no
// object that names a member twice (a duplicate would let two readers see different values).
#pragma once

#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace morvane::base {

enum class JsonError { kSyntax, kDuplicateMember };

[[nodiscard]] std::expected<nlohmann::json, JsonError> parse_strict_json(std::string_view text);

// RFC 8259 text with no byte-order mark and no trailing text; `watch` sees every parse event, for
// readers with their own rule on repeated members.
[[nodiscard]] std::expected<nlohmann::json, JsonError> parse_json_text(
    std::string_view text, const nlohmann::json::parser_callback_t& watch);

// The same grammar read piece by piece, for a reader that builds its own value straight from the
// text instead of through a JSON document: it accepts exactly the texts parse_strict_json accepts,
// repeated members included, provided its reader refuses a member it has already seen. Every call
// skips the whitespace before its token; a call that returns false leaves the cursor anywhere.
class JsonCursor {
 public:
  explicit JsonCursor(std::string_view text) : at_(text.data()), end_(text.data() + text.size()) {}

  // Consumes `token` (one of `{}[]:,`) when it is next.
  [[nodiscard]] bool take(char token) {
    skip_whitespace();
    if (at_ == end_ || *at_ != token) return false;
    ++at_;
    return true;
  }
  // A text, decoded into `out` (its old contents replaced).
  [[nodiscard]] bool text(std::string& out);
  // A text, decoded: `view` shows it where it stands in the input when it has no escape, and
  // otherwise in `scratch`, where it is decoded. Valid until the next call that uses `scratch`.
  [[nodiscard]] bool text(std::string_view& view, std::string& scratch);
  // A number the JSON library keeps as an unsigned integer: digits only, no sign, fraction or
  // exponent, and within 64 bits. False for any other value, valid or not.
  [[nodiscard]] bool unsigned_integer(std::uint64_t& out);
  // Any one value, checked as parse_strict_json checks it, objects' repeated members included.
  [[nodiscard]] bool skip_value();
  // Only whitespace is left.
  [[nodiscard]] bool at_end() {
    skip_whitespace();
    return at_ == end_;
  }

 private:
  void skip_whitespace() {
    while (at_ < end_ && (*at_ == ' ' || *at_ == '\t' || *at_ == '\n' || *at_ == '\r')) ++at_;
  }
  // The rest of a text from an escape or a byte no text may hold, appended to `out`.
  [[nodiscard]] bool decode_rest(std::string& out);
  [[nodiscard]] bool number(bool& is_unsigned, std::uint64_t& value);

  const char* at_;
  const char* end_;
};

}  // namespace morvane::base
