// Unicode's table of well-formed UTF-8 byte sequences, written once for every reader of outside
// text: no overlong forms, no encoded surrogates, nothing past U+10FFFF.
#pragma once

#include <cstddef>
#include <string_view>

namespace morvane::base {

// What the bytes at one position of a text are.
struct Utf8Sequence {
  // The bytes that belong together: the whole sequence when `well_formed`, otherwise the maximal
  // subpart of one (at least one byte), which a decoder replaces by one U+FFFD.
  std::size_t length = 0;
  bool well_formed = false;
};

// The sequence starting at `at`, which must be inside `text`.
[[nodiscard]] constexpr Utf8Sequence utf8_sequence_at(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) return {1, true};
  std::size_t continuation = 0;
  // The second byte's range narrows after four lead bytes; every later byte is 80..BF.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    continuation = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    continuation = 2;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    continuation = 3;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {1, false};
  }
  std::size_t length = 1;
  while (length <= continuation && at + length < text.size()) {
    const auto next = static_cast<unsigned char>(text[at + length]);
    if (next < low || next > high) break;
    low = 0x80;
    high = 0xBF;
    ++length;
  }
  return {length, length == continuation + 1};
}

}  // namespace morvane::base
