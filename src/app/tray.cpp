/*
 * Builds the tray icon and routes its menu clicks and the global shortcut to the functions that
 * bring the program back into view.
 */
#include "app/tray.hpp"

#include <vector>

#include "workspace/show.hpp"

namespace morvane::app {

using workspace::show_desktop;
using workspace::show_workspace;

std::expected<void, platform::Error> build_tray(platform::App& app) {
  auto& tray = app.tray();
  std::vector<platform::MenuItem> items;
  for (const auto& item : kTrayItems) {
    auto created = tray.create_menu_item(
        {std::string(item.id), std::string(item.text), /*enabled=*/true, std::nullopt});
    if (!created) return std::unexpected(created.error());
    items.push_back(std::move(*created));
  }
  auto menu = tray.create_menu(std::move(items));
  if (!menu) return std::unexpected(menu.error());
  // The handler keeps a reference to app, so app must outlive the icon.
  return tray.create_icon(kTrayTooltip, std::move(*menu),
                          [&app](std::string_view id) { on_tray_item(app, id); });
}

void on_tray_item(platform::App& app, std::string_view item_id) {
  // Every id other than "open", an unknown one included, shows the desktop.
  if (item_id == "open") return show_workspace(app);
  show_desktop(app);
}

void register_shortcut(platform::App& app) {
  (void)app.global_shortcut().register_shortcut(kShortcut);
}

void on_shortcut(platform::App& app, std::string_view, platform::ShortcutState state) {
  // Only the press acts; the release that follows it would otherwise show the workspace again.
  if (state == platform::ShortcutState::kPressed) show_workspace(app);
}

}  // namespace morvane::app
