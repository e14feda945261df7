/*
 * Ties the file name in a signed trusted comment to the URL and version on offer.
 * signed_name_matches takes the name from named_file, compares it with the URL's decoded last
 * segment, then checks any version carried_version finds in it. The names are views, so the
 * comment text must outlive them.
 */
#include "updates/signed_name.hpp"

#include <optional>
#include <string>

#include "base/url/url.hpp"
#include "updates/version.hpp"

namespace morvane::updates {
namespace {

constexpr std::string_view kFileField = "file:";

std::optional<std::string> file_name_of(std::string_view download_url) {
  const auto parsed = base::url::parse(download_url);
  if (!parsed || parsed->opaque_path) return std::nullopt;
  const std::string_view path = parsed->path;
  // With no slash, rfind gives npos and adding 1 wraps to 0, so the whole path is taken.
  return base::url::percent_decode(path.substr(path.rfind('/') + 1));
}

}  // namespace

NamedFile named_file(std::string_view comment) {
  NamedFile found;
  while (true) {
    const std::size_t tab = comment.find('\t');
    const std::string_view field = comment.substr(0, tab);
    if (field.starts_with(kFileField)) {
      // A second field ends the scan even when it repeats the same name.
      if (found.named != SignedName::kNone) return {SignedName::kSeveral, {}};
      found = {SignedName::kOne, field.substr(kFileField.size())};
    }
    // Must come before the removal below: npos + 1 is 0, which would remove nothing and loop for
    // ever.
    if (tab == std::string_view::npos) return found;
    comment.remove_prefix(tab + 1);
  }
}

std::optional<std::string_view> carried_version(std::string_view name, std::string_view suffix) {
  if (!name.ends_with(suffix)) return std::nullopt;
  const std::string_view stem = name.substr(0, name.size() - suffix.size());
  const std::size_t mark = stem.rfind('_');
  if (mark == std::string_view::npos) return std::nullopt;
  const std::string_view carried = stem.substr(mark + 1);
  if (!parse_version(carried)) return std::nullopt;
  return carried;
}

bool signed_name_matches(std::string_view trusted_comment, std::string_view download_url,
                         std::string_view version_text, std::string_view suffix) {
  const NamedFile signed_file = named_file(trusted_comment);
  switch (signed_file.named) {
    case SignedName::kNone:
      return true;
    case SignedName::kSeveral:
      return false;
    case SignedName::kOne:
      break;
  }
  const auto fetched = file_name_of(download_url);
  if (!fetched || *fetched != signed_file.name) return false;
  const auto carried = carried_version(signed_file.name, suffix);
  // A name without a version passes on the name match alone.
  return !carried || *carried == version_text;
}

}  // namespace morvane::updates
