/*
 * Turns version text into numbers and identifiers, and ranks two such values. Parsing cuts the
 * text into three sections first, then splits each at its dots and checks every piece before
 * storing it, so one bad piece fails the whole parse. Ranking relies on those checks: it compares
 * digit-only identifiers by length and then as text, without converting them, which is right only
 * when they hold no leading zeros.
 */
#include "updates/version.hpp"

#include <algorithm>
#include <limits>

namespace morvane::updates {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
}

bool all_digits(std::string_view s) {
  return std::all_of(s.begin(), s.end(), is_digit);
}

// A numeric identifier: digits only, no leading zero unless it is "0", and within 64 bits.
std::expected<std::uint64_t, VersionError> parse_number(std::string_view s) {
  if (s.empty() || !all_digits(s) || (s.size() > 1 && s.front() == '0')) {
    return std::unexpected(VersionError::kInvalid);
  }
  std::uint64_t value = 0;
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  for (const char c : s) {
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, since unsigned arithmetic would wrap silently. With value
    // 1844674407370955161, a digit of 5 gives exactly the 64-bit maximum and passes; a digit of 6
    // lowers the limit to 1844674407370955160 and is refused.
    if (value > (kMax - digit) / 10) return std::unexpected(VersionError::kInvalid);
    value = value * 10 + digit;
  }
  return value;
}

// Keeps empty pieces: "1..2" gives "1", "" and "2", and an empty string gives one empty piece,
// which the callers' checks then reject. The views point into the characters of s and are valid
// only as long as those are.
std::vector<std::string_view> split_dots(std::string_view s) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = s.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(s.substr(start));
      return parts;
    }
    parts.push_back(s.substr(start, dot - start));
    start = dot + 1;
  }
}

bool valid_identifier(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), is_identifier_char);
}

std::strong_ordering compare_identifiers(std::string_view a, std::string_view b) {
  const bool a_numeric = all_digits(a);
  const bool b_numeric = all_digits(b);
  if (a_numeric && b_numeric) {
    // Both were checked to have no leading zero, so the longer one is the larger number.
    if (a.size() != b.size()) return a.size() <=> b.size();
    return a.compare(b) <=> 0;
  }
  // Exactly one side is digits only, and that side ranks lower: "99" comes before "alpha".
  if (a_numeric != b_numeric) {
    return a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
  }
  return a.compare(b) <=> 0;  // ASCII order, byte by byte
}

}  // namespace

std::expected<Version, VersionError> parse_version(std::string_view text) {
  std::string_view core = text;
  std::string_view prerelease;
  std::string_view build;
  bool has_prerelease = false;
  bool has_build = false;
  // The plus is cut off first because build text may contain hyphens: "1.0.0+a-b" has the build
  // "a-b" and no pre-release.
  if (const std::size_t plus = core.find('+'); plus != std::string_view::npos) {
    build = core.substr(plus + 1);
    core = core.substr(0, plus);
    has_build = true;
  }
  if (const std::size_t dash = core.find('-'); dash != std::string_view::npos) {
    prerelease = core.substr(dash + 1);
    core = core.substr(0, dash);
    has_prerelease = true;
  }

  const auto numbers = split_dots(core);
  if (numbers.size() != 3) return std::unexpected(VersionError::kInvalid);
  Version version;
  std::uint64_t* const fields[] = {&version.major, &version.minor, &version.patch};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto n = parse_number(numbers[i]);
    if (!n) return std::unexpected(n.error());
    *fields[i] = *n;
  }

  // The flag decides, not the text: "1.0.0-" has an empty pre-release, which splits into one empty
  // piece and is refused, unlike "1.0.0".
  if (has_prerelease) {
    for (const std::string_view id : split_dots(prerelease)) {
      if (!valid_identifier(id)) return std::unexpected(VersionError::kInvalid);
      // The parsed number is thrown away; the call only refuses values such as "01" or ones above
      // 64 bits. Build identifiers skip this, so "+001" is accepted.
      if (all_digits(id) && !parse_number(id)) return std::unexpected(VersionError::kInvalid);
      version.prerelease.emplace_back(id);
    }
  }
  if (has_build) {
    for (const std::string_view id : split_dots(build)) {
      if (!valid_identifier(id)) return std::unexpected(VersionError::kInvalid);
      version.build.emplace_back(id);
    }
  }
  return version;
}

std::strong_ordering compare(const Version& a, const Version& b) {
  if (const auto c = a.major <=> b.major; c != 0) return c;
  if (const auto c = a.minor <=> b.minor; c != 0) return c;
  if (const auto c = a.patch <=> b.patch; c != 0) return c;
  // A release outranks every pre-release of the same numbers.
  if (a.prerelease.empty() && b.prerelease.empty()) return std::strong_ordering::equal;
  if (a.prerelease.empty()) return std::strong_ordering::greater;
  if (b.prerelease.empty()) return std::strong_ordering::less;
  const std::size_t common = std::min(a.prerelease.size(), b.prerelease.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (const auto c = compare_identifiers(a.prerelease[i], b.prerelease[i]); c != 0) return c;
  }
  // All shared identifiers are equal here, so the longer list wins: "1.0.0-alpha" ranks below
  // "1.0.0-alpha.1".
  return a.prerelease.size() <=> b.prerelease.size();
}

bool is_newer(const Version& offered, const Version& running) {
  return compare(offered, running) == std::strong_ordering::greater;
}

}  // namespace morvane::updates
