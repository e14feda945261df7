// Where an installer may be downloaded from: only the pilot folder of the workspace origin. The
// manifest is outside input, so its download URL is tested before anything is fetched, and what
// is fetched is the URL in the form that was tested.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "updates/installer_platform.hpp"

namespace morvane::updates {

inline constexpr std::string_view kTrustedInstallerPrefix = "/desktop-updates/pilot/";
// This build's: "_x64-setup.exe" for Windows, "_amd64.deb" for Linux.
inline constexpr std::string_view kTrustedInstallerSuffix = kThisBuildInstallers.suffix;

// The URL to request for the download URL `url`: its WHATWG serialisation, the one form judged
// here, or nothing when it is not trusted. Trusted only when
//  - the text holds no backslash, tab or line break (the parser would silently turn them into
//    something else) and no escaped ".", "/" or "\" ("%2e", "%2f", "%5c" in either case): a
//    server that decodes escapes would resolve a path other than the one judged, and no
//    installer's name needs them;
//  - it parses with an origin whose ASCII serialisation equals `workspace_origin` exactly, has no
//    user name or password, and neither query nor fragment (not even empty ones);
//  - its serialised path starts with the prefix and ends with `suffix`, compared byte for byte.
// The text between the two is deliberately not examined further: deeper folders under the prefix
// are allowed. Plain dot segments are resolved by the parser before the comparison, so they
// cannot lead out of the prefix, and the request goes to the resolved path.
[[nodiscard]] std::optional<std::string> trusted_download_location(
    std::string_view url, std::string_view workspace_origin,
    std::string_view suffix = kTrustedInstallerSuffix);

[[nodiscard]] bool is_trusted_download_url(std::string_view url, std::string_view workspace_origin,
                                           std::string_view suffix = kTrustedInstallerSuffix);

}  // namespace morvane::updates
