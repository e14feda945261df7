// Host parsing: domains, IPv4 in all the legacy numeric forms browsers accept, IPv6, and opaque
// hosts of non-special schemes.

#include <unicode/uidna.h>
#include <unicode/utypes.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "base/url/icu_idna.hpp"
#include "base/url/url_internal.hpp"

namespace morvane::base::url::detail {
namespace {

constexpr bool is_forbidden_host_code_point(char c) {
  switch (c) {
    case '\0':
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

constexpr bool is_forbidden_domain_code_point(char c) {
  const auto u = static_cast<unsigned char>(c);
  return is_forbidden_host_code_point(c) || u < 0x20 || c == '%' || u == 0x7F;
}

// Any value above this is out of range for every caller, so digits beyond it only need to keep
// the value "too large" rather than exact; this keeps arbitrarily long digit runs from overflowing.
constexpr std::uint64_t kIpv4NumberCap = std::uint64_t{1} << 40U;

// Returns the value of one dotted part, or nullopt when the part is not a number in its radix.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view part) {
  if (part.empty()) return std::nullopt;
  unsigned radix = 10;
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    part.remove_prefix(2);
    radix = 16;
  } else if (part.size() >= 2 && part[0] == '0') {
    part.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (char c : part) {
    unsigned digit = 0;
    if (radix == 16) {
      if (!is_ascii_hex_digit(c)) return std::nullopt;
      digit = hex_value(c);
    } else {
      if (!is_ascii_digit(c)) return std::nullopt;
      digit = static_cast<unsigned>(c - '0');
      if (digit >= radix) return std::nullopt;
    }
    value = std::min(value * radix + digit, kIpv4NumberCap);
  }
  return value;
}

// A domain whose last label is numeric is never a name: it is an IPv4 address or an error.
bool ends_in_a_number(std::string_view domain) {
  if (!domain.empty() && domain.back() == '.') {
    domain.remove_suffix(1);
    if (domain.empty()) return false;
  }
  const auto dot = domain.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? domain : domain.substr(dot + 1);
  if (!last.empty() && std::ranges::all_of(last, is_ascii_digit)) return true;
  return parse_ipv4_number(last).has_value();
}

std::expected<std::string, Refusal> parse_ipv4(std::string_view input) {
  if (!input.empty() && input.back() == '.') input.remove_suffix(1);
  std::array<std::uint64_t, 4> numbers{};
  std::size_t count = 0;
  while (true) {
    const auto dot = input.find('.');
    const std::string_view part = input.substr(0, dot);
    if (count == numbers.size()) return std::unexpected(Refusal::kInvalid);
    const auto number = parse_ipv4_number(part);
    if (!number) return std::unexpected(Refusal::kInvalid);
    numbers[count++] = *number;
    if (dot == std::string_view::npos) break;
    input.remove_prefix(dot + 1);
  }
  for (std::size_t i = 0; i + 1 < count; ++i) {
    if (numbers[i] > 255) return std::unexpected(Refusal::kInvalid);
  }
  const std::uint64_t last = numbers[count - 1];
  if (last >= (std::uint64_t{1} << (8U * (5U - count)))) return std::unexpected(Refusal::kInvalid);
  std::uint64_t address = last;
  for (std::size_t i = 0; i + 1 < count; ++i) {
    address += numbers[i] << (8U * (3U - i));
  }
  std::string out;
  out.reserve(15);
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((address >> static_cast<unsigned>(shift)) & 0xFFU);
    if (shift != 0) out.push_back('.');
  }
  return out;
}

std::expected<std::string, Refusal> parse_ipv6(std::string_view input) {
  std::array<std::uint16_t, 8> address{};
  std::size_t piece = 0;
  std::optional<std::size_t> compress;
  std::size_t p = 0;
  const auto at = [&input](std::size_t i) { return i < input.size() ? input[i] : '\0'; };
  const auto fail = [] { return std::unexpected(Refusal::kInvalid); };

  if (at(p) == ':') {
    if (at(p + 1) != ':') return fail();
    p += 2;
    compress = ++piece;
  }
  while (p < input.size()) {
    if (piece == 8) return fail();
    if (input[p] == ':') {
      if (compress) return fail();
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    while (length < 4 && p < input.size() && is_ascii_hex_digit(input[p])) {
      value = value * 16 + hex_value(input[p]);
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      if (length == 0) return fail();
      p -= length;
      if (piece > 6) return fail();
      int numbers_seen = 0;
      while (p < input.size()) {
        if (numbers_seen > 0) {
          if (input[p] == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return fail();
          }
        }
        if (!is_ascii_digit(at(p))) return fail();
        std::optional<unsigned> ipv4_piece;
        while (p < input.size() && is_ascii_digit(input[p])) {
          const auto digit = static_cast<unsigned>(input[p] - '0');
          if (!ipv4_piece) {
            ipv4_piece = digit;
          } else if (*ipv4_piece == 0) {
            return fail();
          } else {
            ipv4_piece = *ipv4_piece * 10 + digit;
          }
          if (*ipv4_piece > 255) return fail();
          ++p;
        }
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100U + *ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return fail();
      break;
    }
    if (at(p) == ':') {
      ++p;
      if (p == input.size()) return fail();
    } else if (p < input.size()) {
      return fail();
    }
    address[piece] = static_cast<std::uint16_t>(value);
    ++piece;
  }
  if (compress) {
    std::size_t swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[*compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return fail();
  }

  // The first longest run of two or more zero pieces is the one written as "::".
  std::optional<std::size_t> zeros_at;
  std::size_t zeros_len = 1;
  for (std::size_t i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > zeros_len) {
      zeros_at = i;
      zeros_len = j - i;
    }
    i = j;
  }
  std::string out = "[";
  constexpr std::string_view kHex = "0123456789abcdef";
  for (std::size_t i = 0; i < 8; ++i) {
    if (zeros_at && i == *zeros_at) {
      out += i == 0 ? "::" : ":";
      i += zeros_len - 1;
      continue;
    }
    const unsigned v = address[i];
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const unsigned nibble = (v >> static_cast<unsigned>(shift)) & 0xFU;
      if (nibble != 0 || started || shift == 0) {
        out.push_back(kHex[nibble]);
        started = true;
      }
    }
    if (i != 7) out.push_back(':');
  }
  out.push_back(']');
  return out;
}

// The URL Standard's UTS #46 settings: CheckBidi and CheckJoiners on, nontransitional processing
// (so "ß" stays itself instead of becoming "ss"), and CheckHyphens, UseSTD3ASCIIRules and
// VerifyDnsLength off, which ICU expresses by leaving UIDNA_USE_STD3_RULES unset and by the error
// bits ignored below.
constexpr std::uint32_t kUts46Options = UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ |
                                        UIDNA_NONTRANSITIONAL_TO_ASCII |
                                        UIDNA_NONTRANSITIONAL_TO_UNICODE;

// ICU reports these whatever the options; with CheckHyphens and VerifyDnsLength off the URL
// Standard does not count them. Every other bit, including any a later ICU adds, refuses the host.
constexpr std::uint32_t kIgnoredUts46Errors =
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4 |
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG;

// ICU documents the object as immutable and usable from several threads at once. It is never
// closed: a worker may still be parsing while static destructors run at exit.
const UIDNA* Uts46() {
  static const UIDNA* const idna = [] {
    const IcuIdna* icu = IcuIdnaFunctions();
    if (icu == nullptr) return static_cast<UIDNA*>(nullptr);
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* opened = icu->open_uts46(kUts46Options, &status);
    if (U_FAILURE(status)) {
      if (opened != nullptr) icu->close(opened);
      return static_cast<UIDNA*>(nullptr);
    }
    return opened;
  }();
  return idna;
}

// UTS #46 ToASCII of well-formed UTF-8 text, or nullopt when the URL Standard counts it as a
// failure. Refuses when ICU is unavailable rather than letting an unmapped name through.
std::optional<std::string> domain_to_ascii(std::string_view domain) {
  const UIDNA* idna = Uts46();
  constexpr auto kMaxLength = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
  if (idna == nullptr || domain.size() > kMaxLength) return std::nullopt;
  // Mapping and Punycode can both lengthen a name, so the first guess may be too small; ICU then
  // says how much it needs.
  std::string out(std::max<std::size_t>(domain.size() * 2, 64), '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (out.size() > kMaxLength) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info{};
    info.size = static_cast<std::int16_t>(sizeof(info));
    const std::int32_t length = IcuIdnaFunctions()->name_to_ascii_utf8(
        idna, domain.data(), static_cast<std::int32_t>(domain.size()), out.data(),
        static_cast<std::int32_t>(out.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR && length > 0) {
      out.resize(static_cast<std::size_t>(length));
      continue;
    }
    if (U_FAILURE(status) || length < 0) return std::nullopt;
    if ((info.errors & ~kIgnoredUts46Errors) != 0) return std::nullopt;
    out.resize(static_cast<std::size_t>(length));
    return out;
  }
  return std::nullopt;
}

// Whether a label of this ASCII domain begins with "xn--"; such a label must be Punycode that
// decodes to a valid name, which only UTS #46 processing can tell.
bool has_ace_label(std::string_view domain) {
  for (std::size_t start = 0; start <= domain.size();) {
    if (domain.substr(start).starts_with("xn--")) return true;
    const auto dot = domain.find('.', start);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return false;
}

std::expected<std::string, Refusal> parse_opaque_host(std::string_view input) {
  if (std::ranges::any_of(input, is_forbidden_host_code_point)) {
    return std::unexpected(Refusal::kInvalid);
  }
  std::string out;
  out.reserve(input.size());
  for (char c : input) append_percent_encoded(static_cast<unsigned char>(c), kC0ControlSet, out);
  return out;
}

}  // namespace

std::expected<std::string, Refusal> parse_host(std::string_view input, bool special) {
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') return std::unexpected(Refusal::kInvalid);
    return parse_ipv6(input.substr(1, input.size() - 2));
  }
  if (!special) return parse_opaque_host(input);

  std::string domain;
  domain.reserve(input.size());
  bool ascii = true;
  for (std::size_t i = 0; i < input.size(); ++i) {
    char c = input[i];
    if (c == '%' && i + 2 < input.size() && is_ascii_hex_digit(input[i + 1]) &&
        is_ascii_hex_digit(input[i + 2])) {
      c = static_cast<char>(hex_value(input[i + 1]) * 16 + hex_value(input[i + 2]));
      i += 2;
    }
    if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
    domain.push_back(ascii_lower(c));
  }
  // UTS #46 maps every ASCII code point other than A-Z to itself, so a forbidden one present now
  // survives mapping and the host is invalid whatever the rest maps to; checking before the
  // mapping decides the same as checking after it, without calling ICU.
  if (domain.empty() || std::ranges::any_of(domain, is_forbidden_domain_code_point)) {
    return std::unexpected(Refusal::kInvalid);
  }
  // For ASCII text without an "xn--" label, UTS #46 processing (with UseSTD3ASCIIRules and
  // VerifyDnsLength off) only lower-cases, which the loop above has done; everything else needs
  // ICU. Pre-lowering ASCII changes nothing for ICU, since its mapping lower-cases it the same way.
  if (!ascii || has_ace_label(domain)) {
    std::string well_formed;
    if (!ascii) {
      // Percent-decoded bytes may not be UTF-8; the URL Standard decodes them with replacement,
      // and U+FFFD is then disallowed by UTS #46.
      well_formed.reserve(domain.size());
      append_well_formed_utf8(domain, well_formed);
    } else {
      well_formed = std::move(domain);
    }
    auto mapped = domain_to_ascii(well_formed);
    if (!mapped || mapped->empty()) return std::unexpected(Refusal::kInvalid);
    // Mapping can produce a forbidden code point from one that is not, e.g. fullwidth U+FF05 to
    // '%'. A non-ASCII byte would mean a label was left unconverted; that is never a valid name.
    if (std::ranges::any_of(*mapped, [](char c) {
          return is_forbidden_domain_code_point(c) || static_cast<unsigned char>(c) >= 0x80;
        })) {
      return std::unexpected(Refusal::kInvalid);
    }
    domain = std::move(*mapped);
  }
  if (ends_in_a_number(domain)) return parse_ipv4(domain);
  return domain;
}

}  // namespace morvane::base::url::detail
