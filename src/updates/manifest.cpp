/*
 * Turns manifest text into a version and one download, or into the first error met. The types of
 * the top-level text members are checked first, then the version, the date and the download are
 * read in that order. When "platforms" is present it alone decides the download; the top-level
 * "url" and "signature" serve only a manifest without it.
 */
#include "updates/manifest.hpp"

#include <nlohmann/json.hpp>

#include "base/json_strict.hpp"
#include "updates/date_time.hpp"

namespace morvane::updates {
namespace {

using Json = nlohmann::json;

// The pointer refers into `object` and is valid only as long as that is.
const Json* member(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// A present member must be a string; an absent one is fine.
bool absent_or_string(const Json& object, const char* key) {
  const Json* value = member(object, key);
  return value == nullptr || value->is_string();
}

struct Download {
  std::string url;
  std::string signature;
};

std::optional<Download> download_of(const Json& entry) {
  if (!entry.is_object()) return std::nullopt;
  const Json* url = member(entry, "url");
  const Json* signature = member(entry, "signature");
  if (url == nullptr || signature == nullptr || !url->is_string() || !signature->is_string()) {
    return std::nullopt;
  }
  return Download{url->get<std::string>(), signature->get<std::string>()};
}

}  // namespace

std::expected<Manifest, ManifestError> parse_manifest(std::string_view json,
                                                      std::span<const std::string_view> entries) {
  const auto parsed = base::parse_strict_json(json);
  if (!parsed) return std::unexpected(ManifestError::kInvalidJson);
  const Json& root = *parsed;
  if (!root.is_object()) return std::unexpected(ManifestError::kNotAnObject);

  // This must come before the reads below, because get<std::string>() throws on another type. A
  // JSON null counts as present and is refused, even for "notes", which is not read further.
  for (const char* key : {"version", "name", "notes", "pub_date", "url", "signature"}) {
    if (!absent_or_string(root, key)) return std::unexpected(ManifestError::kWrongType);
  }
  const Json* version = member(root, "version");
  // "name" stands in only for an absent "version"; a version that is present but does not parse is
  // an error, whatever "name" says.
  if (version == nullptr) version = member(root, "name");
  if (version == nullptr) return std::unexpected(ManifestError::kMissingVersion);

  Manifest manifest;
  manifest.version_text = version->get<std::string>();
  auto semver = parse_version(manifest.version_text);
  if (!semver) return std::unexpected(ManifestError::kInvalidVersion);
  manifest.version = std::move(*semver);

  if (const Json* date = member(root, "pub_date");
      date != nullptr && !is_rfc3339_date_time(date->get<std::string>())) {
    return std::unexpected(ManifestError::kInvalidPubDate);
  }

  if (const Json* platforms = member(root, "platforms"); platforms != nullptr) {
    if (!platforms->is_object()) return std::unexpected(ManifestError::kWrongType);
    // The order of `entries` is the preference. An entry without a string url and signature is
    // passed over: if "windows-x86_64-nsis" lacks its signature, "windows-x86_64" is tried next.
    for (const std::string_view key : entries) {
      const auto entry = platforms->find(std::string(key));
      if (entry == platforms->end()) continue;
      if (auto download = download_of(*entry)) {
        manifest.url = std::move(download->url);
        manifest.signature = std::move(download->signature);
        manifest.from_platforms = true;
        return manifest;
      }
    }
    // Kept apart from the other errors because fetch_manifest can take this one as no update.
    return std::unexpected(ManifestError::kNoPlatformEntry);
  }

  auto download = download_of(root);
  if (!download) return std::unexpected(ManifestError::kMissingDownload);
  manifest.url = std::move(download->url);
  manifest.signature = std::move(download->signature);
  return manifest;
}

}  // namespace morvane::updates
