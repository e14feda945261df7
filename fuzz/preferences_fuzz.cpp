// preferences.json is read at every start; whatever is in it, the reader must not crash, and what
// it accepts must be what the writer would store for the same choice.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/json_strict.hpp"
#include "base/json_top_level.hpp"
#include "controls/preferences_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using morvane::controls::parse_preferences;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // The reader scans the grammar itself; any text the JSON library takes for JSON is JSON to it.
  const auto ignore = [](int, nlohmann::json::parse_event_t, nlohmann::json&) { return true; };
  if (morvane::base::parse_json_text(text, ignore) && !morvane::base::scan_json_top_level(text)) {
    std::abort();
  }
  const auto parsed = parse_preferences(text);
  if (!parsed) return 0;
  const auto stored = morvane::controls::serialize_preferences(*parsed);
  if (parse_preferences(stored) != parsed) std::abort();
  return 0;
}
