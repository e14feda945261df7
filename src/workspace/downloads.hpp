// Which downloads a page may start, and under which name the user is offered the file. A download
// writes to the user's folders, so only the workspace itself may ask for one, and only its
// top-level document: a frame of any site, and every other origin, are refused before a byte is
// written. Where the file goes is always the user's choice (the backend's save dialog); the program
// never opens or runs what it saved.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/window.hpp"

namespace morvane::workspace {

// The name offered when nothing usable is left of the suggested one.
inline constexpr std::string_view kFallbackDownloadName = "download";
// The longest file name, in bytes, that the common file systems all take.
inline constexpr std::size_t kMaxDownloadNameBytes = 255;

// A bare file name made of what a server or page suggests: never a path (only what follows the
// last / or \ is kept), no control characters or characters Windows refuses in names, no leading
// dots (a hidden file) or trailing dots and spaces, not a Windows device name, well-formed UTF-8
// (anything else becomes _), at most kMaxDownloadNameBytes; kFallbackDownloadName when nothing is
// left.
[[nodiscard]] std::string download_file_name(std::string_view suggested);

// A download in the workspace window: allowed only when its document is the top-level one and of
// `workspace_origin` (an ASCII origin serialisation, default port, no credentials), and it fetches
// a URL that is not clear text; offered under download_file_name of the suggestion.
[[nodiscard]] platform::DownloadVerdict workspace_download(const platform::DownloadRequest& request,
                                                           std::string_view workspace_origin);

}  // namespace morvane::workspace
