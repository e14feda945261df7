// Whether a verified installer is the one the manifest offers. The signature alone only says that
// the channel once signed these bytes, so an old signed installer could be offered again under a
// new version. minisign writes the signed file's name into the trusted comment
// ("timestamp:…<TAB>file:NAME", with "<TAB>hashed" for a prehashed signature), which the global
// signature covers, and a channel's installer names carry their version
// ("Morvane_1.2.3_x64-setup.exe", "morvane-desktop_1.2.3_amd64.deb"): together they tie the
// signed bytes to the URL and the version offered.
#pragma once

#include <optional>
#include <string_view>

namespace morvane::updates {

// The file a trusted comment names, from its tab-separated fields.
enum class SignedName {
  kNone,     // no field begins "file:"
  kOne,      // exactly one does
  kSeveral,  // more than one does: no single file is vouched for
};
struct NamedFile {
  SignedName named = SignedName::kNone;
  std::string_view name;  // the one name, for kOne
};
[[nodiscard]] NamedFile named_file(std::string_view trusted_comment);

// The version an installer's file name carries: with `suffix` taken off its end, the text after
// its last "_", when that is a semantic version ("Morvane_1.2.3_x64-setup.exe" carries "1.2.3").
[[nodiscard]] std::optional<std::string_view> carried_version(std::string_view name,
                                                              std::string_view suffix);

// True when the trusted comment names no file (it has no tab-separated field beginning "file:").
// When it names one, true only when
//  - it names exactly one, and that name equals the last segment of `download_url`'s path,
//    percent-decoded; and
//  - where that name carries a version, the version is `version_text`, character for character.
//    A name carries a version when, with `suffix` taken off its end, the text after its last "_"
//    is a semantic version.
// `download_url` is the serialised URL the installer was fetched from.
[[nodiscard]] bool signed_name_matches(std::string_view trusted_comment,
                                       std::string_view download_url, std::string_view version_text,
                                       std::string_view suffix);

}  // namespace morvane::updates
