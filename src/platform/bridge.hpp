// The command bridge between page script and native code.
//
// Page script calls `window.morvane.invoke(command, args)`; the promise resolves with the
// command's JSON result or rejects with its message string. For every call the backend supplies
// the command name and the JSON text of the arguments, byte for byte as the page gave them, the
// calling window, the URL of the document that made the call, and whether the call came through
// the window's top-level document. The core decides everything else.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::platform {

class Window;

// The JSON text of a successful result, or the message a failed call rejects with.
using Reply = std::expected<std::string, std::string>;

struct CommandCall {
  std::string name;
  std::string args_json;
  std::shared_ptr<Window> window;
  // The URL of the committed document that made the call; "" when the calling document is no
  // longer the one its window shows (such a call is never admitted).
  std::string page_url;
  // False when the backend knows the call came from a frame's own document. A backend that gives
  // frames no bridge object sets it true: a same-origin frame reaching its parent's object acts
  // with its parent's authority, which it holds anyway since it can script its parent.
  bool top_level_document = true;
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
