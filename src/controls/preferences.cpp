/*
 * Turns the notifications preference into a small JSON file and back. Loading goes from folder to
 * file to parser and falls back to the default at the first step that yields nothing, while saving
 * reports its failures as messages. No copy is kept here, so each call goes to the file again.
 */
#include "controls/preferences.hpp"

#include <nlohmann/json.hpp>

#include "base/atomic_file.hpp"
#include "base/json_strict.hpp"
#include "base/small_file.hpp"
#include "platform/app.hpp"

namespace morvane::controls {

std::optional<Preferences> parse_preferences(std::string_view text) {
  // Only the top-level `notifications` member may not repeat: the other members are ignored
  // whatever they hold, duplicates among them included.
  int depth = 0;
  int notifications_members = 0;
  // Counts the member during the parse, because the finished object keeps one value per name and
  // would hide a repeat. In {"a":{"notifications":true},"notifications":false} the inner key is
  // met at depth 2 and skipped, so the count is 1. Returning true keeps every value in the result.
  auto watch = [&](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    using Event = nlohmann::json::parse_event_t;
    if (event == Event::object_start || event == Event::array_start) ++depth;
    if (event == Event::object_end || event == Event::array_end) --depth;
    if (event == Event::key && depth == 1 && parsed == "notifications") ++notifications_members;
    return true;
  };
  const auto parsed = base::parse_json_text(text, watch);
  if (!parsed) return std::nullopt;
  const auto& document = *parsed;

  if (document.is_object()) {
    // Zero means the member is missing, so this also guards the lookup below, which throws on an
    // absent name.
    if (notifications_members != 1) return std::nullopt;
    const auto& value = document.at("notifications");
    if (!value.is_boolean()) return std::nullopt;
    return Preferences{value.get<bool>()};
  }
  // [true] is accepted; [] and [true,false] are not.
  if (document.is_array() && document.size() == 1 && document.front().is_boolean()) {
    return Preferences{document.front().get<bool>()};
  }
  return std::nullopt;
}

std::string serialize_preferences(const Preferences& preferences) {
  return preferences.notifications ? R"({"notifications":true})" : R"({"notifications":false})";
}

Preferences load_preferences(platform::App& app) {
  const auto folder = app.paths().app_config_dir();
  if (!folder) return {};
  const auto content = base::read_small_file(*folder / kPreferencesFile, kPreferencesMaxBytes);
  if (!content) return {};
  return parse_preferences(*content).value_or(Preferences{});
}

std::expected<void, std::string> save_preferences(platform::App& app, bool notifications) {
  const auto folder = app.paths().app_config_dir();
  if (!folder) return std::unexpected(std::string(kSettingsDirectoryUnavailable));
  // The new text holds only this member, so any others in the old file are dropped by a save.
  const auto written = base::replace_file(*folder / kPreferencesFile,
                                          serialize_preferences(Preferences{notifications}));
  if (!written) return std::unexpected(std::string(kSettingsCouldNotBeSaved));
  return {};
}

}  // namespace morvane::controls
