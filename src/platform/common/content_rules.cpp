#include "platform/common/content_rules.hpp"

namespace morvane::platform::common {
namespace {

// A JSON string of `text` (the patterns hold backslashes; nothing else needs escaping here, since
// origins and schemes are ASCII the URL parser has already normalised).
std::string json_string(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string rule(std::string_view filter, std::string_view action, bool top_level_documents) {
  std::string trigger = "{\"url-filter\":" + json_string(filter);
  if (top_level_documents) {
    trigger += ",\"resource-type\":[\"document\"],\"load-context\":[\"top-frame\"]";
  }
  return "{\"trigger\":" + trigger + "},\"action\":{\"type\":\"" + std::string(action) + "\"}}";
}

std::string escaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (std::string_view(".^$*+?()[]{}|\\").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

std::string origin_pattern(std::string_view origin) {
  return "^" + escaped(origin) + "/";
}

std::string content_rule_list(const EngineRules& rules) {
  // Later rules win: every top-level document is blocked, then the origin's pages are let through
  // again (ignore-previous-rules), then refused schemes are blocked in every frame and load.
  std::string list = "[";
  list += rule(".*", "block", true);
  list += ",";
  list += rule(origin_pattern(rules.top_level_origin), "ignore-previous-rules", true);
  for (const auto& scheme : rules.refused_schemes) {
    list += ",";
    list += rule("^" + escaped(scheme) + ":", "block", false);
  }
  return list + "]";
}

}  // namespace morvane::platform::common
