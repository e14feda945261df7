// The user's one persisted preference and the file that holds it.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "controls/messages.hpp"
#include "state/preferences.hpp"

namespace morvane::platform {
class App;
}

namespace morvane::controls {

using state::Preferences;

inline constexpr std::string_view kPreferencesFile = "preferences.json";
// The program writes at most 23 bytes. 4 KiB leaves ample room for the same object edited by hand
// (spread over lines, with other members), while start-up never reads or parses more than that
// from a file that has become something else (a huge file, an endless device).
inline constexpr std::size_t kPreferencesMaxBytes = 4096;

// The file's content, strictly: an object with exactly one `notifications` boolean member (other
// members ignored), or an array holding just the boolean. Anything else is unreadable.
[[nodiscard]] std::optional<Preferences> parse_preferences(std::string_view text);
// The compact form the program writes: {"notifications":true} (22 bytes) or ...false} (23).
[[nodiscard]] std::string serialize_preferences(const Preferences& preferences);

// Never fails: an unresolvable folder, a missing, unreadable or malformed file gives the default,
// and so does anything but a regular file (a pipe, a device, a folder) or a file over
// kPreferencesMaxBytes. Never blocks and creates nothing.
[[nodiscard]] Preferences load_preferences(platform::App& app);
// Replaces the file as a whole, so a failed save leaves the previous file intact.
[[nodiscard]] std::expected<void, std::string> save_preferences(platform::App& app,
                                                                bool notifications);

}  // namespace morvane::controls
