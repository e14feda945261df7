// The permission layer: which page, in which window, may call which command. It decides before
// any command runs; a command's own caller test comes after it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/bridge.hpp"

namespace morvane::controls {

enum class PageContext {
  kLocal,   // the packaged page under the program's own local origin
  kRemote,  // a remote page whose URL matches `url_pattern`
};

struct Capability {
  std::string identifier;
  std::string window_label;
  PageContext context = PageContext::kLocal;
  std::string url_pattern;  // for kRemote: a prefix followed by "*"
  std::vector<std::string> permissions;
};

// The permission names a command's name gives: "set_startup" gives "allow-set-startup".
[[nodiscard]] std::string allow_permission(std::string_view command);
[[nodiscard]] std::string deny_permission(std::string_view command);

// Whether some capability names `command` for the caller's window and the page its document was
// committed with. Nothing is granted unless a capability names it; refused calls never reach a
// handler.
[[nodiscard]] bool admits(const std::vector<Capability>& capabilities, std::string_view command,
                          const platform::Caller& caller, const platform::AssetOrigin& assets);

// Whether `url` is the packaged local page in one of the forms the backend serves it under. A
// form with a host admits that host at any port, path, query and fragment.
[[nodiscard]] bool is_local_page_url(std::string_view url, const platform::AssetOrigin& assets);

}  // namespace morvane::controls
