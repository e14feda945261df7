// The window's engine rules (platform::EngineRules) as a WebKit content rule list: the JSON a
// WebKit engine compiles and then applies to every load of the page, in every frame, before the
// load's request is made. It is the one place WebKitGTK tells a top-level document from a frame's
// before the request (the rule list's "top-frame" load context), where its navigation decision
// cannot.
#pragma once

#include <string>

#include "platform/window.hpp"

namespace morvane::platform::common {

// The rule list: documents of the top-level document other than `rules.top_level_origin`'s
// pages are blocked, and so is every load of a refused scheme, whatever its frame or kind.
[[nodiscard]] std::string content_rule_list(const EngineRules& rules);

// The rule list's pattern for the pages of `origin` (an ASCII serialisation): the origin's text
// with every special character escaped, anchored at the start and followed by the path's "/" (so no
// other port, no user name, no longer host).
[[nodiscard]] std::string origin_pattern(std::string_view origin);

}  // namespace morvane::platform::common
