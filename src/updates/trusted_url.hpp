// Where an installer may be downloaded from: only the pilot folder of the workspace origin. The
// manifest is outside input, so its download URL is tested before anything is fetched.
#pragma once

#include <string_view>

namespace morvane::updates {

inline constexpr std::string_view kTrustedInstallerPrefix = "/desktop-updates/pilot/";
inline constexpr std::string_view kTrustedInstallerSuffix = "_x64-setup.exe";

// True only when `url` parses (WHATWG) with an origin whose ASCII serialisation equals
// `workspace_origin` exactly, has no user name or password, has neither query nor fragment (not
// even empty ones), and its serialised path starts with the prefix and ends with the suffix,
// compared byte for byte. The text between the two is deliberately not examined: deeper folders
// under the prefix are allowed. Dot segments are resolved by the parser before the comparison, so
// they cannot lead out of the prefix; percent-escapes stay escaped in the serialised path, so an
// escaped slash or dot is compared as the three characters it is.
[[nodiscard]] bool is_trusted_download_url(std::string_view url, std::string_view workspace_origin);

}  // namespace morvane::updates
