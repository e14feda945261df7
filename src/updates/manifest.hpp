// The update channel's manifest: what the channel offers, where its installer is and how it is
// signed. Outside input, so every member the program reads is checked for its type, and a
// manifest that could be read two ways is refused.
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "updates/installer_platform.hpp"
#include "updates/version.hpp"

namespace morvane::updates {

enum class ManifestError {
  kInvalidJson,      // not strict JSON (syntax, encoding, a member named twice)
  kNotAnObject,      // the top level is not an object
  kMissingVersion,   // neither "version" nor "name"
  kInvalidVersion,   // the version text is not a semantic version
  kWrongType,        // a member the manifest may carry has a value of the wrong type
  kInvalidPubDate,   // "pub_date" is not an RFC 3339 date-time
  kNoPlatformEntry,  // "platforms" has no usable entry for the platform asked for
  kMissingDownload,  // no "platforms" and not both top-level "url" and "signature"
};

struct Manifest {
  std::string version_text;  // as the channel wrote it, build metadata included
  Version version;
  std::string url;              // the installer's download URL, not yet checked for trust
  std::string signature;        // base64 of a minisign signature file
  bool from_platforms = false;  // taken from a "platforms" entry rather than the top level
};

// Reads one manifest.
//  - "version" is the offered version; "name" stands in for it only when "version" is absent.
//    Either must be a string and a semantic version; a "name" beside "version" must still be a
//    string.
//  - "notes" (string) and "pub_date" (RFC 3339 date-time string) are optional; a value of
//    another type, or a date that does not parse, refuses the manifest.
//  - With "platforms" (an object), the `entries` are tried in order (for Windows
//    "windows-x86_64-nsis" and then "windows-x86_64"); the first that is an object with string
//    "url" and "signature" is used. If none is, the manifest is refused (kNoPlatformEntry) even
//    when top-level "url" and "signature" exist: a manifest that names platforms means them, and
//    falling back could fetch the wrong build.
//  - Without "platforms", top-level "url" and "signature" are both required.
//  - Top-level "url" and "signature", when present, must be strings in either form.
//  - Other members are ignored.
[[nodiscard]] std::expected<Manifest, ManifestError> parse_manifest(
    std::string_view json, std::span<const std::string_view> entries);

}  // namespace morvane::updates
