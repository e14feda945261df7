/*
 * Checks a whole JSON text in one pass and splits only its outermost object or array, giving
 * decoded member names and the raw text of each value. Nested values are checked by the same
 * grammar but neither decoded nor stored. The scanning methods share one position that moves
 * forward as they accept characters; a false result ends the whole scan, so after a failure the
 * position no longer matters.
 */
#include "base/json_top_level.hpp"

#include <cstdint>

#include "base/utf8.hpp"

namespace morvane::base {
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

bool is_high_surrogate(std::uint32_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
bool is_low_surrogate(std::uint32_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Spreads the code point's bits over one to four bytes: 0xE9 becomes C3 A9. An unpaired surrogate
// takes the three-byte branch, so 0xD800 becomes ED A0 80.
void append_utf8(std::string& out, std::uint32_t code_point) {
  if (code_point < 0x80) {
    out += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    out += static_cast<char>(0xC0 | (code_point >> 6));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    out += static_cast<char>(0xE0 | (code_point >> 12));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code_point >> 18));
    out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  std::optional<JsonTopLevel> top_level() {
    JsonTopLevel top;
    skip_whitespace();
    if (take('{')) {
      top.kind = JsonTopLevel::Kind::kObject;
      skip_whitespace();
      if (!take('}')) {
        do {
          JsonMember member;
          if (!member_name(&member.name)) return std::nullopt;
          const auto value = raw_value();
          if (!value) return std::nullopt;
          member.value = *value;
          // Members keep the order of the text, and a name that occurs twice gives two entries.
          top.members.push_back(std::move(member));
          skip_whitespace();
        } while (take(','));
        if (!take('}')) return std::nullopt;
      }
    } else if (take('[')) {
      top.kind = JsonTopLevel::Kind::kArray;
      skip_whitespace();
      if (!take(']')) {
        do {
          const auto element = raw_value();
          if (!element) return std::nullopt;
          top.elements.push_back(*element);
          skip_whitespace();
        } while (take(','));
        if (!take(']')) return std::nullopt;
      }
    } else if (!value()) {
      return std::nullopt;
    }
    skip_whitespace();
    // Anything but whitespace after the outermost value makes the text invalid.
    if (pos_ != text_.size()) return std::nullopt;
    return top;
  }

 private:
  bool at_end() const { return pos_ >= text_.size(); }
  // The NUL given at the end starts no token, so callers can test the result without checking for
  // the end first.
  char peek() const { return at_end() ? '\0' : text_[pos_]; }

  bool take(char c) {
    if (at_end() || text_[pos_] != c) return false;
    ++pos_;
    return true;
  }

  void skip_whitespace() {
    while (!at_end() && (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' ||
                         text_[pos_] == '\r')) {
      ++pos_;
    }
  }

  std::optional<std::string_view> raw_value() {
    skip_whitespace();
    // Whitespace is skipped before the start is noted, and value() stops right behind the value,
    // so {"a": [1, 2] } yields exactly [1, 2] for a.
    const std::size_t start = pos_;
    if (!value()) return std::nullopt;
    return text_.substr(start, pos_ - start);
  }

  // A name, the whitespace around it and the colon after it.
  bool member_name(std::string* decoded) {
    skip_whitespace();
    if (!string(decoded)) return false;
    skip_whitespace();
    return take(':');
  }

  // One value of any depth. Open containers are kept on a stack of their closing characters
  // instead of the call stack, so a deeply nested text cannot overflow it.
  bool value() {
    // For [1,{"a":2}] this holds ], then ]}, then ] again, and is empty when the value is
    // complete.
    std::string open;
    for (;;) {
      skip_whitespace();
      bool closed_at_once = false;
      if (take('{')) {
        skip_whitespace();
        // An empty container is finished here, because the path below demands a name or an element
        // after the opening character.
        if (take('}')) {
          closed_at_once = true;
        } else {
          open += '}';
          if (!member_name(nullptr)) return false;
          continue;
        }
      } else if (take('[')) {
        skip_whitespace();
        if (take(']')) {
          closed_at_once = true;
        } else {
          open += ']';
          continue;
        }
      }
      // A closing character is no scalar, so the trailing comma in [1,] fails here.
      if (!closed_at_once && !scalar()) return false;
      // After a complete value: close containers or move to the next member or element.
      for (;;) {
        if (open.empty()) return true;
        skip_whitespace();
        if (take(',')) {
          // In an object the name and colon must be read before the outer loop can take the next
          // value.
          if (open.back() == '}' && !member_name(nullptr)) return false;
          break;
        }
        // Only the innermost container's own closing character fits, which rejects [1}.
        if (!take(open.back())) return false;
        open.pop_back();
      }
    }
  }

  bool scalar() {
    switch (peek()) {
      case '"':
        return string(nullptr);
      case 't':
        return word("true");
      case 'f':
        return word("false");
      case 'n':
        return word("null");
      default:
        // Whatever starts no other value ends up here, and number() refuses it unless it begins
        // with a minus or a digit.
        return number();
    }
  }

  bool word(std::string_view expected) {
    // Only the prefix is compared: in truex the x stays unread and the caller rejects it, as it
    // expects a comma, a closing character or the end.
    if (!text_.substr(pos_).starts_with(expected)) return false;
    pos_ += expected.size();
    return true;
  }

  bool digits() {
    const std::size_t start = pos_;
    while (is_digit(peek())) ++pos_;
    return pos_ > start;
  }

  // -? (0 | [1-9][0-9]*) (.[0-9]+)? ([eE][+-]?[0-9]+)? of any magnitude: the value is never
  // computed.
  bool number() {
    take('-');
    // A leading zero stands alone, so 01 is read as 0 and the 1 left behind makes the caller fail.
    if (!take('0') && !(peek() >= '1' && peek() <= '9' && digits())) return false;
    if (take('.') && !digits()) return false;
    if (take('e') || take('E')) {
      if (!take('+')) take('-');
      if (!digits()) return false;
    }
    return true;
  }

  bool hex4(std::uint32_t* unit) {
    if (text_.size() - pos_ < 4) return false;
    *unit = 0;
    for (int i = 0; i < 4; ++i) {
      const int digit = hex_value(text_[pos_++]);
      if (digit < 0) return false;
      *unit = (*unit << 4) | static_cast<std::uint32_t>(digit);
    }
    return true;
  }

  // After a backslash. Any \uXXXX is valid JSON, paired surrogate or not.
  bool escape(std::string* decoded) {
    const char c = peek();
    // At the end of the text c is NUL, so the step past the end is harmless: the default case
    // fails the scan.
    ++pos_;
    char simple = 0;
    switch (c) {
      case '"':
      case '\\':
      case '/':
        simple = c;
        break;
      case 'b':
        simple = '\b';
        break;
      case 'f':
        simple = '\f';
        break;
      case 'n':
        simple = '\n';
        break;
      case 'r':
        simple = '\r';
        break;
      case 't':
        simple = '\t';
        break;
      case 'u': {
        std::uint32_t unit = 0;
        if (!hex4(&unit)) return false;
        if (is_high_surrogate(unit) && text_.substr(pos_).starts_with("\\u")) {
          const std::size_t pair_start = pos_;
          pos_ += 2;
          std::uint32_t low = 0;
          if (!hex4(&low)) return false;
          if (is_low_surrogate(low)) {
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
          } else {
            pos_ = pair_start;  // the next escape stands on its own
          }
        }
        // A null pointer means the text is only checked, as for names and strings in nested
        // values.
        if (decoded != nullptr) append_utf8(*decoded, unit);
        return true;
      }
      default:
        return false;
    }
    if (decoded != nullptr) *decoded += simple;
    return true;
  }

  // One UTF-8 sequence of two to four bytes starting at pos_, well formed.
  bool utf8_sequence(std::string* decoded) {
    const auto sequence = base::utf8_sequence_at(text_, pos_);
    if (!sequence.well_formed) return false;
    if (decoded != nullptr) decoded->append(text_.substr(pos_, sequence.length));
    pos_ += sequence.length;
    return true;
  }

  bool string(std::string* decoded) {
    if (!take('"')) return false;
    for (;;) {
      if (at_end()) return false;
      // Unsigned, because where char is signed a byte of 0x80 or more would be negative and pass
      // for a control character below.
      const auto c = static_cast<unsigned char>(text_[pos_]);
      if (c == '"') {
        ++pos_;
        return true;
      }
      if (c == '\\') {
        ++pos_;
        if (!escape(decoded)) return false;
      } else if (c < 0x20) {
        return false;
      } else if (c < 0x80) {
        if (decoded != nullptr) *decoded += static_cast<char>(c);
        ++pos_;
      } else if (!utf8_sequence(decoded)) {
        return false;
      }
    }
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

std::optional<JsonTopLevel> scan_json_top_level(std::string_view text) {
  return Scanner(text).top_level();
}

}  // namespace morvane::base
