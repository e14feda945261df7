#include "controls/preferences_file.hpp"

#include "base/atomic_file.hpp"
#include "base/json_top_level.hpp"
#include "base/small_file.hpp"
#include "platform/app.hpp"

namespace morvane::controls {

namespace {

std::optional<Preferences> boolean(std::string_view raw) {
  if (raw == "true") return Preferences{true};
  if (raw == "false") return Preferences{false};
  return std::nullopt;
}

}  // namespace

std::optional<Preferences> parse_preferences(std::string_view text) {
  // Scanned rather than parsed into values: the other members are ignored whatever they hold, so
  // a number or string that no C++ value can hold must not make the file unreadable.
  const auto top = base::scan_json_top_level(text);
  if (!top) return std::nullopt;
  if (top->kind == base::JsonTopLevel::Kind::kObject) {
    // Only `notifications` may not repeat: two of them would be two answers.
    std::optional<Preferences> found;
    int named = 0;
    for (const auto& member : top->members) {
      if (member.name != "notifications") continue;
      ++named;
      found = boolean(member.value);
    }
    return named == 1 ? found : std::nullopt;
  }
  if (top->kind == base::JsonTopLevel::Kind::kArray && top->elements.size() == 1) {
    return boolean(top->elements.front());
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
  const auto written = base::replace_file(*folder / kPreferencesFile,
                                          serialize_preferences(Preferences{notifications}));
  if (!written) return std::unexpected(std::string(kSettingsCouldNotBeSaved));
  return {};
}

}  // namespace morvane::controls
