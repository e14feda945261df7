// The tray menu and the global shortcut: the two ways back to a hidden window.
#pragma once

#include <array>
#include <expected>
#include <string_view>

#include "platform/app.hpp"

namespace morvane::app {

struct TrayItem {
  std::string_view id;
  std::string_view text;
};

inline constexpr std::array<TrayItem, 2> kTrayItems{{
    {"open", "Show Morvane"},
    {"settings", "Settings / update / quit\u2026"},
}};
inline constexpr std::string_view kTrayTooltip = "Morvane";
inline constexpr std::string_view kShortcut = "Ctrl+Shift+D";

// Builds the items, the menu and the icon, stopping at the first error.
[[nodiscard]] std::expected<void, platform::Error> build_tray(platform::App& app);
void on_tray_item(platform::App& app, std::string_view item_id);

// Registers the shortcut; the program runs without it when another program holds the keys.
void register_shortcut(platform::App& app);
void on_shortcut(platform::App& app, std::string_view shortcut, platform::ShortcutState state);

}  // namespace morvane::app
