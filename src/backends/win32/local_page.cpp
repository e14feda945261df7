#include "backends/win32/local_page.hpp"

namespace morvane::backends::win32 {

// Under .localhost, which a web view resolves to this machine alone and never asks a name server
// about; and named for the program, so that it cannot be another local program's page. The web
// view's resource handler answers every request for it (on any port) from the executable.
// Chromium takes .localhost for a secure context, so the page over plain http gets what an
// https page would.
const std::string_view kLocalPageHost = "morvane.localhost";

std::string local_page_url(std::string_view path) {
  std::string url = "http://";
  url += kLocalPageHost;
  if (!path.starts_with('/')) url += '/';
  url += path;
  return url;
}

platform::AssetOrigin local_page_origin() {
  return {{platform::LocalPageForm{"http", std::string(kLocalPageHost)}}};
}

}  // namespace morvane::backends::win32
