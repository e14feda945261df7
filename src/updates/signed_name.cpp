/*
 * Ties a verified trusted comment to the download on offer. One helper finds the file name in the
 * comment, another decodes the last segment of the URL's path, and the two must be equal before
 * the version inside the name is compared.
 */
#include "updates/signed_name.hpp"

#include <optional>
#include <string>

#include "base/url/url.hpp"
#include "updates/version.hpp"

namespace morvane::updates {
namespace {

constexpr std::string_view kFileField = "file:";

enum class Named { kNothing, kOne, kSeveral };

// The file the trusted comment names, from its tab-separated fields.
Named named_file(std::string_view comment, std::string_view& name) {
  Named found = Named::kNothing;
  while (true) {
    const std::size_t tab = comment.find('\t');
    // Without a further tab, `tab` is npos and the field runs to the end of the comment.
    const std::string_view field = comment.substr(0, tab);
    if (field.starts_with(kFileField)) {
      // A second file field ends the search, since either name could be the one meant.
      if (found != Named::kNothing) return Named::kSeveral;
      name = field.substr(kFileField.size());
      found = Named::kOne;
    }
    if (tab == std::string_view::npos) return found;
    comment.remove_prefix(tab + 1);
  }
}

std::optional<std::string> file_name_of(std::string_view download_url) {
  const auto parsed = base::url::parse(download_url);
  if (!parsed || parsed->opaque_path) return std::nullopt;
  const std::string_view path = parsed->path;
  return base::url::percent_decode(path.substr(path.rfind('/') + 1));
}

}  // namespace

bool signed_name_matches(std::string_view trusted_comment, std::string_view download_url,
                         std::string_view version_text, std::string_view suffix) {
  std::string_view name;
  switch (named_file(trusted_comment, name)) {
    case Named::kNothing:
      return true;
    case Named::kSeveral:
      return false;
    case Named::kOne:
      break;
  }
  const auto fetched = file_name_of(download_url);
  if (!fetched || *fetched != name) return false;
  if (!name.ends_with(suffix)) return true;
  const std::string_view stem = name.substr(0, name.size() - suffix.size());
  const std::size_t mark = stem.rfind('_');
  if (mark == std::string_view::npos) return true;
  const std::string_view carried = stem.substr(mark + 1);
  // With the suffix "_x64-setup.exe", "Morvane_1.2.3_x64-setup.exe" leaves the stem
  // "Morvane_1.2.3" and carries "1.2.3", which must equal the offered text; a tail that is no
  // version passes.
  return !parse_version(carried) || carried == version_text;
}

}  // namespace morvane::updates
