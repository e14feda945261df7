#include "base/json_strict.hpp"

#include <set>
#include <string>
#include <vector>

namespace morvane::base {

std::expected<nlohmann::json, JsonError> parse_strict_json(std::string_view text) {
  // One set of member names per object currently open; the parser is iterative, so this stack
  // is the only thing that grows with nesting.
  std::vector<std::set<std::string>> open_objects;
  bool duplicate = false;
  auto watch = [&](int /*depth*/, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    using Event = nlohmann::json::parse_event_t;
    switch (event) {
      case Event::object_start:
        open_objects.emplace_back();
        break;
      case Event::object_end:
        if (!open_objects.empty()) open_objects.pop_back();
        break;
      case Event::key:
        if (!open_objects.empty() &&
            !open_objects.back().insert(parsed.get<std::string>()).second) {
          duplicate = true;
        }
        break;
      default:
        break;
    }
    return true;
  };
  auto value = parse_json_text(text, watch);
  if (value && duplicate) return std::unexpected(JsonError::kDuplicateMember);
  return value;
}

std::expected<nlohmann::json, JsonError> parse_json_text(
    std::string_view text, const nlohmann::json::parser_callback_t& watch) {
  // The JSON library skips a byte-order mark and takes a NUL byte for the end of the text; valid
  // JSON has neither, so text carrying them must not be read as the part before them.
  if (text.starts_with("\xEF\xBB\xBF") || text.find('\0') != std::string_view::npos) {
    return std::unexpected(JsonError::kSyntax);
  }
  auto value = nlohmann::json::parse(text, watch, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::unexpected(JsonError::kSyntax);
  return value;
}

}  // namespace morvane::base
