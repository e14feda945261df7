// The packaged-asset scheme: the local page's four files, from the executable itself.
#pragma once

#include <webkit2/webkit2.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::platform::gtk {

inline constexpr std::string_view kAssetScheme = "morvane";
// The host the page is loaded under; the scheme serves any host the same way.
inline constexpr std::string_view kAssetLoadHost = "localhost";

// Registers the scheme, as secure, with `context`. `policy` is the page's policy; the script
// hash made at build time is added to its script-src.
void register_asset_scheme(WebKitWebContext* context, std::string policy);

struct PackagedFile {
  std::string_view content_type;
  std::vector<unsigned char> bytes;
};

// The packaged file at `path` ("/index.html"), decompressed; nothing for any other path.
[[nodiscard]] std::optional<PackagedFile> packaged_file(std::string_view path);

// The policy served with /index.html.
[[nodiscard]] std::string policy_with_script_hash(std::string_view policy);

}  // namespace morvane::platform::gtk
