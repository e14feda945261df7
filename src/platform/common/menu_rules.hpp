// What every backend's tray accepts as a menu: items with an id and a text, at least one of them.
#pragma once

#include <expected>
#include <utility>
#include <vector>

#include "platform/services.hpp"

namespace morvane::platform::common {

[[nodiscard]] inline std::expected<platform::MenuItem, platform::Error> checked_menu_item(
    const platform::MenuItemSpec& spec) {
  if (spec.id.empty() || spec.text.empty()) {
    return std::unexpected(platform::Error{"menu item without id or text"});
  }
  return platform::MenuItem{spec};
}

[[nodiscard]] inline std::expected<platform::Menu, platform::Error> checked_menu(
    std::vector<platform::MenuItem> items) {
  if (items.empty()) return std::unexpected(platform::Error{"empty menu"});
  return platform::Menu{std::move(items)};
}

// A tray whose menus follow the rules above; a backend adds only the icon.
class CheckedMenuTray : public platform::Tray {
 public:
  // Threads (both): any; nothing of the toolkit is touched.
  [[nodiscard]] std::expected<platform::MenuItem, platform::Error> create_menu_item(
      const platform::MenuItemSpec& spec) final {
    return checked_menu_item(spec);
  }
  [[nodiscard]] std::expected<platform::Menu, platform::Error> create_menu(
      std::vector<platform::MenuItem> items) final {
    return checked_menu(std::move(items));
  }
};

}  // namespace morvane::platform::common
