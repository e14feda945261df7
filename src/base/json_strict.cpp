#include "base/json_strict.hpp"

#include <charconv>
#include <cmath>
#include <deque>
#include <limits>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace morvane::base {
namespace {

using Json = nlohmann::json;

// Builds the value as the library's own reader does, and notes an object that names a member
// twice. The name is looked up in the object being built, so no name is copied or kept a second
// time: every page call is read here, on the thread that delivers calls. A repeated member's
// value is read into a throwaway and the text read to its end, so a text that is also malformed
// further on is a syntax error, whichever fault comes first.
class StrictReader {
 public:
  explicit StrictReader(Json& root) : root_(root) {}

  bool null() { return put(Json(nullptr)); }
  bool boolean(bool value) { return put(Json(value)); }
  bool number_integer(Json::number_integer_t value) { return put(Json(value)); }
  bool number_unsigned(Json::number_unsigned_t value) { return put(Json(value)); }
  bool number_float(Json::number_float_t value, const Json::string_t& /*text*/) {
    return put(Json(value));
  }
  // Texts and names are copied, not moved: the library reads every text into the same buffer, which
  // keeps its capacity only if it is left in place.
  bool string(Json::string_t& value) { return put(Json(value)); }
  bool binary(Json::binary_t& value) { return put(Json::binary(std::move(value))); }

  bool start_object(std::size_t /*size*/) { return open(Json::value_t::object); }
  bool key(const Json::string_t& name) {
    auto& members = open_.back()->get_ref<Json::object_t&>();
    auto [member, added] = members.try_emplace(name);
    if (added) {
      member_ = &member->second;
    } else {
      // Each repeated member's value gets a slot of its own: one inside another repeated
      // member's value must not overwrite a container that is still open.
      duplicate_ = true;
      member_ = &discarded_.emplace_back();
    }
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t /*size*/) { return open(Json::value_t::array); }
  bool end_array() { return close(); }

  bool parse_error(std::size_t /*position*/, const std::string& /*token*/,
                   const nlohmann::detail::exception& /*error*/) {
    return false;
  }

  [[nodiscard]] bool duplicate() const { return duplicate_; }

 private:
  // Where the next value goes: the root, the end of the open array, or the member just named.
  // Pointers to open containers stay valid: only the innermost open container grows.
  Json* slot() {
    if (open_.empty()) return &root_;
    Json& parent = *open_.back();
    if (parent.is_array()) {
      auto& elements = parent.get_ref<Json::array_t&>();
      elements.emplace_back();
      return &elements.back();
    }
    return member_;
  }
  bool put(Json value) {
    *slot() = std::move(value);
    return true;
  }
  bool open(Json::value_t kind) {
    Json* container = slot();
    *container = Json(kind);
    open_.push_back(container);
    return true;
  }
  bool close() {
    open_.pop_back();
    return true;
  }

  Json& root_;
  std::vector<Json*> open_;
  Json* member_ = nullptr;
  std::deque<Json> discarded_;  // a deque: its elements stay where they are as it grows
  bool duplicate_ = false;
};

// The library skips a byte-order mark and takes a NUL byte for the end of the text; valid JSON has
// neither, so text carrying them must not be read as the part before them.
bool has_bom_or_nul(std::string_view text) {
  return text.starts_with("\xEF\xBB\xBF") || text.find('\0') != std::string_view::npos;
}

}  // namespace

std::expected<nlohmann::json, JsonError> parse_strict_json(std::string_view text) {
  if (has_bom_or_nul(text)) return std::unexpected(JsonError::kSyntax);
  Json value;
  StrictReader reader(value);
  if (!Json::sax_parse(text, &reader, nlohmann::json::input_format_t::json, /*strict=*/true)) {
    return std::unexpected(JsonError::kSyntax);
  }
  if (reader.duplicate()) return std::unexpected(JsonError::kDuplicateMember);
  return value;
}

std::expected<nlohmann::json, JsonError> parse_json_text(
    std::string_view text, const nlohmann::json::parser_callback_t& watch) {
  if (has_bom_or_nul(text)) return std::unexpected(JsonError::kSyntax);
  auto value = nlohmann::json::parse(text, watch, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::unexpected(JsonError::kSyntax);
  return value;
}

namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The length of the UTF-8 sequence at `at` (RFC 3629: no overlong form, no surrogate, nothing
// past U+10FFFF), or 0.
std::size_t utf8_sequence(const unsigned char* at, const unsigned char* end) {
  const auto left = static_cast<std::size_t>(end - at);
  const auto tail = [&](std::size_t n) {
    for (std::size_t i = 1; i < n; ++i) {
      if ((at[i] & 0xC0) != 0x80) return false;
    }
    return true;
  };
  const unsigned char lead = at[0];
  std::size_t n = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    n = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (left < n || at[1] < low || at[1] > high || !tail(n)) return 0;
  return n;
}

void append_utf8(std::string& out, std::uint32_t code_point) {
  const auto byte = [](std::uint32_t value) { return static_cast<char>(value); };
  if (code_point < 0x80) {
    out += byte(code_point);
  } else if (code_point < 0x800) {
    out += byte(0xC0 | (code_point >> 6));
    out += byte(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    out += byte(0xE0 | (code_point >> 12));
    out += byte(0x80 | ((code_point >> 6) & 0x3F));
    out += byte(0x80 | (code_point & 0x3F));
  } else {
    out += byte(0xF0 | (code_point >> 18));
    out += byte(0x80 | ((code_point >> 12) & 0x3F));
    out += byte(0x80 | ((code_point >> 6) & 0x3F));
    out += byte(0x80 | (code_point & 0x3F));
  }
}

// Whether a number the JSON library reads as a double (a fraction, an exponent, or an integer too
// large for 64 bits) is out of its range: the library refuses one that overflows to infinity and
// keeps one that underflows to zero. The sign of its decimal magnitude tells the two apart.
bool overflows_double(const char* first, const char* last) {
  double value = 0;
  const auto [end, error] = std::from_chars(first, last, value);
  if (error == std::errc() && end == last) return std::isinf(value);
  if (error != std::errc::result_out_of_range) return true;
  const char* at = first + (*first == '-' ? 1 : 0);
  std::int64_t magnitude = 0;
  while (at < last && *at == '0') ++at;
  const char* digits = at;
  while (at < last && is_digit(*at)) ++at;
  magnitude = at - digits;
  if (at < last && *at == '.') {
    ++at;
    if (magnitude == 0) {
      const char* zeros = at;
      while (at < last && *at == '0') ++at;
      magnitude = -(at - zeros);
    }
    while (at < last && is_digit(*at)) ++at;
  }
  std::int64_t exponent = 0;
  if (at < last && (*at == 'e' || *at == 'E')) {
    ++at;
    const bool negative = *at == '-';
    if (*at == '-' || *at == '+') ++at;
    for (; at < last; ++at) exponent = std::min<std::int64_t>(exponent * 10 + (*at - '0'), 1 << 30);
    if (negative) exponent = -exponent;
  }
  return magnitude + exponent > 0;
}

}  // namespace

bool JsonCursor::text(std::string& out) {
  std::string_view view;
  if (!text(view, out)) return false;
  if (view.data() != out.data()) out.assign(view);
  return true;
}

bool JsonCursor::text(std::string_view& view, std::string& scratch) {
  if (!take('"')) return false;
  const char* first = at_;
  // Most texts have no escape: they are checked where they are and not copied.
  for (;;) {
    while (at_ < end_) {
      const auto c = static_cast<unsigned char>(*at_);
      if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80) break;
      ++at_;
    }
    if (at_ == end_) return false;
    const auto c = static_cast<unsigned char>(*at_);
    if (c == '"') {
      view = std::string_view(first, static_cast<std::size_t>(at_ - first));
      ++at_;
      return true;
    }
    if (c < 0x80) break;
    const auto n = utf8_sequence(reinterpret_cast<const unsigned char*>(at_),
                                 reinterpret_cast<const unsigned char*>(end_));
    if (n == 0) return false;
    at_ += n;
  }
  scratch.assign(first, at_);
  if (!decode_rest(scratch)) return false;
  view = scratch;
  return true;
}

bool JsonCursor::decode_rest(std::string& out) {
  for (;;) {
    const char* run = at_;
    while (at_ < end_) {
      const auto c = static_cast<unsigned char>(*at_);
      if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80) break;
      ++at_;
    }
    out.append(run, at_);
    if (at_ == end_) return false;
    const auto c = static_cast<unsigned char>(*at_);
    if (c == '"') {
      ++at_;
      return true;
    }
    if (c < 0x20) return false;
    if (c >= 0x80) {
      const auto n = utf8_sequence(reinterpret_cast<const unsigned char*>(at_),
                                   reinterpret_cast<const unsigned char*>(end_));
      if (n == 0) return false;
      out.append(at_, n);
      at_ += n;
      continue;
    }
    // An escape.
    if (end_ - at_ < 2) return false;
    const char kind = at_[1];
    at_ += 2;
    switch (kind) {
      case '"':
        out += '"';
        continue;
      case '\\':
        out += '\\';
        continue;
      case '/':
        out += '/';
        continue;
      case 'b':
        out += '\b';
        continue;
      case 'f':
        out += '\f';
        continue;
      case 'n':
        out += '\n';
        continue;
      case 'r':
        out += '\r';
        continue;
      case 't':
        out += '\t';
        continue;
      case 'u':
        break;
      default:
        return false;
    }
    const auto four_hex = [&](std::uint32_t& value) {
      if (end_ - at_ < 4) return false;
      value = 0;
      for (int i = 0; i < 4; ++i) {
        const int digit = hex_value(at_[i]);
        if (digit < 0) return false;
        value = value * 16 + static_cast<std::uint32_t>(digit);
      }
      at_ += 4;
      return true;
    };
    std::uint32_t code_point = 0;
    if (!four_hex(code_point)) return false;
    if (code_point >= 0xDC00 && code_point <= 0xDFFF) return false;
    if (code_point >= 0xD800 && code_point <= 0xDBFF) {
      std::uint32_t low = 0;
      if (end_ - at_ < 2 || at_[0] != '\\' || at_[1] != 'u') return false;
      at_ += 2;
      if (!four_hex(low) || low < 0xDC00 || low > 0xDFFF) return false;
      code_point = 0x10000 + ((code_point - 0xD800) << 10) + (low - 0xDC00);
    }
    append_utf8(out, code_point);
  }
}

bool JsonCursor::number(bool& is_unsigned, std::uint64_t& value) {
  skip_whitespace();
  const char* first = at_;
  const bool negative = at_ < end_ && *at_ == '-';
  if (negative) ++at_;
  if (at_ == end_ || !is_digit(*at_)) return false;
  if (*at_ == '0') {
    ++at_;
  } else {
    while (at_ < end_ && is_digit(*at_)) ++at_;
  }
  const char* integer_end = at_;
  bool integral = true;
  if (at_ < end_ && *at_ == '.') {
    integral = false;
    ++at_;
    if (at_ == end_ || !is_digit(*at_)) return false;
    while (at_ < end_ && is_digit(*at_)) ++at_;
  }
  if (at_ < end_ && (*at_ == 'e' || *at_ == 'E')) {
    integral = false;
    ++at_;
    if (at_ < end_ && (*at_ == '+' || *at_ == '-')) ++at_;
    if (at_ == end_ || !is_digit(*at_)) return false;
    while (at_ < end_ && is_digit(*at_)) ++at_;
  }
  is_unsigned = false;
  if (integral && !negative) {
    const auto [end, error] = std::from_chars(first, integer_end, value);
    if (error == std::errc() && end == integer_end) {
      is_unsigned = true;
      return true;
    }
  } else if (integral) {
    std::int64_t signed_value = 0;
    const auto [end, error] = std::from_chars(first, integer_end, signed_value);
    if (error == std::errc() && end == integer_end) return true;
  }
  return !overflows_double(first, at_);
}

bool JsonCursor::unsigned_integer(std::uint64_t& out) {
  bool is_unsigned = false;
  return number(is_unsigned, out) && is_unsigned;
}

bool JsonCursor::skip_value() {
  // Iterative, so that nesting as deep as the text allows needs no stack; each open object keeps
  // the names it has seen.
  std::vector<std::unordered_set<std::string>> open_objects;
  std::vector<bool> open_is_object;
  std::string scratch;
  std::string_view name;
  const auto member_name = [&] {
    return text(name, scratch) && open_objects.back().emplace(name).second && take(':');
  };
  for (;;) {
    skip_whitespace();
    if (at_ == end_) return false;
    switch (*at_) {
      case '{':
        ++at_;
        if (take('}')) break;
        open_objects.emplace_back();
        open_is_object.push_back(true);
        if (!member_name()) return false;
        continue;
      case '[':
        ++at_;
        if (take(']')) break;
        open_is_object.push_back(false);
        continue;
      case '"':
        if (!text(name, scratch)) return false;
        break;
      case 't':
      case 'f':
      case 'n': {
        const std::string_view rest(at_, static_cast<std::size_t>(end_ - at_));
        const std::string_view word = *at_ == 't' ? "true" : *at_ == 'f' ? "false" : "null";
        if (!rest.starts_with(word)) return false;
        at_ += word.size();
        break;
      }
      default: {
        bool is_unsigned = false;
        std::uint64_t value = 0;
        if (!number(is_unsigned, value)) return false;
      }
    }
    // A value ended: close what it ends, or go on to the next element or member.
    for (;;) {
      if (open_is_object.empty()) return true;
      const bool object = open_is_object.back();
      if (take(',')) {
        if (object && !member_name()) return false;
        break;
      }
      if (!take(object ? '}' : ']')) return false;
      open_is_object.pop_back();
      if (object) open_objects.pop_back();
    }
  }
}

}  // namespace morvane::base
