#include "platform/web_view_allowances.hpp"

#include <algorithm>
#include <array>

namespace morvane::platform {

namespace {

// What a user of a form needs: moving text about. Spelling suggestions replace a word in place.
constexpr std::array<std::string_view, 10> kEditingEntries{
    "undo",      "redo",  "cut",        "copy",      "paste", "pasteAndMatchStyle",
    "selectAll", "emoji", "spellCheck", "copyImage",
};

}  // namespace

BuildKind current_build() {
#ifdef NDEBUG
  return BuildKind::kRelease;
#else
  return BuildKind::kDebug;
#endif
}

WebViewAllowances web_view_allowances(BuildKind build) {
  WebViewAllowances allowances;
  allowances.dev_tools = build == BuildKind::kDebug;
  return allowances;
}

bool keeps_context_menu_entry(std::string_view name, const WebViewAllowances& allowances) {
  if (name == "inspectElement") return allowances.dev_tools;
  return std::ranges::find(kEditingEntries, name) != kEditingEntries.end();
}

}  // namespace morvane::platform
