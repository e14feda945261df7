// The packaged-asset scheme: the local page's four files, from the executable itself, as
// platform/common/packaged_page.hpp answers for each path.
#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

namespace morvane::backends::gtk {

inline constexpr std::string_view kAssetScheme = "morvane";
// The host the page is loaded under; the scheme serves any host the same way.
inline constexpr std::string_view kAssetLoadHost = "localhost";

// Registers the scheme, as secure, with `context`. `policy` is the page's policy; the script
// hash made at build time is added to its script-src.
void register_asset_scheme(WebKitWebContext* context, std::string policy);

}  // namespace morvane::backends::gtk
