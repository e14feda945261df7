// Serving the packaged local page: which path is which file, with which headers, and what any
// other path gets. Each backend carries the answer its own way (a WebKit scheme handler, a
// WebView2 resource response); the answer itself is the same everywhere.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morvane::platform::common {

struct PackagedFile {
  std::string_view content_type;
  std::vector<unsigned char> bytes;
};

// The packaged file at `path` ("/index.html"), decompressed; nothing for any other path.
// Threads: any.
[[nodiscard]] std::optional<PackagedFile> packaged_file(std::string_view path);

// The template of the page shown when the workspace cannot be reached (unreachable_page.hpp
// fills it in). Threads: any.
[[nodiscard]] std::string unreachable_page_template();

// `policy` with the build-time hash of the page script added to its script-src: the policy
// served with /index.html. Threads: any.
[[nodiscard]] std::string policy_with_script_hash(std::string_view policy);

struct PackagedResponse {
  int status = 404;
  std::string_view reason = "Not Found";
  // Name and value of each header, Content-Type first; none for a path that is not served.
  std::vector<std::pair<std::string_view, std::string>> headers;
  std::vector<unsigned char> bytes;
};

// The answer to a request for `path` (the URL's path, without query or fragment): the file with
// its type, and for /index.html `served_policy` (policy_with_script_hash's result) as its
// Content-Security-Policy; 404 and no body for every other path. Threads: any.
[[nodiscard]] PackagedResponse answer_packaged_request(std::string_view path,
                                                       std::string_view served_policy);

}  // namespace morvane::platform::common
