// The command bridge between page script and native code.
//
// Page script calls `window.morvane.invoke(command, args)`; the promise resolves with the
// command's JSON result or rejects with its message string. For every call the backend supplies
// the command name and the JSON text of the arguments, byte for byte as the page gave them, and
// one caller record filled from what its web view reports. The core decides everything else.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::platform {

// The JSON text of a successful result, or the message a failed call rejects with.
using Reply = std::expected<std::string, std::string>;

// Who made a call, as the backend's web view reports it and nothing more: the core judges every
// call by this record alone, so one set of rules holds for every backend. A fact the backend
// cannot vouch for keeps its default, and every default refuses the call.
struct Caller {
  // The label of the window whose web view delivered the call.
  std::string window_label;
  // The URL the calling document was committed with, never that of a load still in progress;
  // nullopt when the web view cannot say.
  std::optional<std::string> document_url;
  // Whether the calling document is its window's top-level one rather than a frame's.
  bool top_level_document = false;
  // Whether the calling document is still the one its window shows: a document the window has
  // since replaced (its script kept a reference to invoke) no longer speaks for the window.
  bool current_document = false;
};

struct CommandCall {
  std::string name;
  std::string args_json;
  Caller caller;
  // Must be called exactly once. Threads: any; the backend carries the answer to the page on the
  // event-loop thread.
  std::function<void(Reply)> respond;
};

// One form of URL under which a backend serves the packaged local page: a scheme and, when the
// scheme is not the backend's own, the one host it is served under.
struct LocalPageForm {
  std::string scheme;
  std::optional<std::string> host;  // nullopt: any host, for a scheme only the backend serves
};

// Where the packaged local page is served from: exactly the forms the running backend serves,
// and no other. WebKitGTK serves it under its own scheme alone; a web view that serves it over
// plain http on a reserved host name lists that form too.
struct AssetOrigin {
  std::vector<LocalPageForm> forms;
};

}  // namespace morvane::platform
