// Pieces of the URL parser shared between its translation units; not part of the module's API.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace morvane::base::url::detail {

// Why a parse was refused. Every refusal is an invalid URL; the type stays distinct so that a
// reason can be added without touching each failing return.
enum class Refusal : std::uint8_t { kInvalid };

// One bit per percent-encode set; each set is a superset of the one before it except that
// fragment and query branch off the C0 control set independently.
enum EncodeSet : std::uint8_t {
  kC0ControlSet = 1U << 0U,
  kFragmentSet = 1U << 1U,
  kQuerySet = 1U << 2U,
  kSpecialQuerySet = 1U << 3U,
  kPathSet = 1U << 4U,
  kUserinfoSet = 1U << 5U,
};

constexpr std::array<std::uint8_t, 256> make_encode_table() {
  std::array<std::uint8_t, 256> table{};
  auto add = [&table](std::string_view chars, std::uint8_t sets) {
    for (char c : chars) {
      table[static_cast<unsigned char>(c)] |= sets;
    }
  };
  constexpr std::uint8_t kAll =
      kC0ControlSet | kFragmentSet | kQuerySet | kSpecialQuerySet | kPathSet | kUserinfoSet;
  for (std::size_t c = 0; c < 256; ++c) {
    if (c < 0x20 || c > 0x7E) table[c] = kAll;
  }
  add(" \"<>", kFragmentSet | kQuerySet | kSpecialQuerySet | kPathSet | kUserinfoSet);
  add("`", kFragmentSet | kPathSet | kUserinfoSet);
  add("#", kQuerySet | kSpecialQuerySet | kPathSet | kUserinfoSet);
  add("'", kSpecialQuerySet);
  add("?{}", kPathSet | kUserinfoSet);
  add("/:;=@[\\]^|", kUserinfoSet);
  return table;
}

inline constexpr std::array<std::uint8_t, 256> kEncodeTable = make_encode_table();

inline void append_percent_encoded(unsigned char c, EncodeSet set, std::string& out) {
  if ((kEncodeTable[c] & set) == 0) {
    out.push_back(static_cast<char>(c));
    return;
  }
  constexpr std::string_view kHex = "0123456789ABCDEF";
  out.push_back('%');
  out.push_back(kHex[c >> 4U]);
  out.push_back(kHex[c & 0xFU]);
}

constexpr bool is_ascii_alpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
constexpr bool is_ascii_digit(char c) {
  return c >= '0' && c <= '9';
}
constexpr bool is_ascii_hex_digit(char c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
constexpr char ascii_lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
constexpr unsigned hex_value(char c) {
  if (is_ascii_digit(c)) return static_cast<unsigned>(c - '0');
  return static_cast<unsigned>(ascii_lower(c) - 'a' + 10);
}

// Appends `input` to `out`, replacing each maximal invalid UTF-8 subsequence by U+FFFD, as a
// browser does when it decodes the same bytes.
void append_well_formed_utf8(std::string_view input, std::string& out);

// Parses the text between the authority and the path into its serialised form: a lower-cased
// domain, a dotted IPv4 address, a bracketed IPv6 address, or (for non-special schemes) an opaque
// host. `special` selects between domain and opaque host parsing.
[[nodiscard]] std::expected<std::string, Refusal> parse_host(std::string_view input, bool special);

}  // namespace morvane::base::url::detail
