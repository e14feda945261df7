// The command bridge between page script and native code.
//
// Page script calls `window.morvane.invoke(command, args)`; the promise resolves with the
// command's JSON result or rejects with its message string. For every call the backend supplies
// the command name, the raw JSON text of the arguments, the calling window, the URL that window
// reports for its page at the time of the call, and whether the caller is the top-level document.
// The core decides everything else.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace morvane::platform {

class Window;

// The JSON text of a successful result, or the message a failed call rejects with.
using Reply = std::expected<std::string, std::string>;

struct CommandCall {
  std::string name;
  std::string args_json;
  std::shared_ptr<Window> window;
  std::string page_url;
  bool top_level_document = true;
  // Must be called exactly once. Threads: any; the backend carries the answer to the page on the
  // event-loop thread.
  std::function<void(Reply)> respond;
};

// Where the packaged local page is served from. The packaged-asset scheme serves it under any
// host; over plain http it is served only under the one asset host.
struct AssetOrigin {
  std::string scheme;
  std::string host;
};

}  // namespace morvane::platform
