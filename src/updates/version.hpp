// Semantic versions (SemVer 2.0.0) and their precedence, for deciding whether the channel offers
// something newer than the running program. The grammar is applied strictly: a version that
// another reader might order differently is refused rather than guessed at.
#pragma once

#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::updates {

enum class VersionError { kInvalid };

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> prerelease;  // dot-separated identifiers, in order; empty for a release
  std::vector<std::string> build;       // kept for display only; never ordered
};

// "MAJOR.MINOR.PATCH[-PRERELEASE][+BUILD]". Numbers have no leading zero and fit 64 bits
// (numeric pre-release identifiers too, so that they can be ordered as numbers); identifiers are
// non-empty runs of [0-9A-Za-z-]. No surrounding space, no "v" prefix.
[[nodiscard]] std::expected<Version, VersionError> parse_version(std::string_view text);

// SemVer precedence: build metadata does not take part, so two versions that differ only in it
// compare equal.
[[nodiscard]] std::strong_ordering compare(const Version& a, const Version& b);

// Whether `offered` has higher precedence than `running`; an equal version is not newer.
[[nodiscard]] bool is_newer(const Version& offered, const Version& running);

}  // namespace morvane::updates
