// Where the Windows build serves the packaged local page: plain http on a reserved host name,
// answered by the web view's own request handler, never by the network.
#pragma once

#include <string>
#include <string_view>

#include "platform/bridge.hpp"

namespace morvane::backends::win32 {

// The reserved host name of the packaged page (under .localhost, which never reaches a server).
extern const std::string_view kLocalPageHost;

// The URL of the packaged file at `path` ("/index.html").
[[nodiscard]] std::string local_page_url(std::string_view path);

// The one form the Windows build serves the packaged page under, for the core's origin rules.
[[nodiscard]] platform::AssetOrigin local_page_origin();

}  // namespace morvane::backends::win32
