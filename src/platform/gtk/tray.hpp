// The tray icon, through AppIndicator (StatusNotifierItem with a D-Bus menu).
#pragma once

#include <filesystem>
#include <string>

#include "platform/services.hpp"

namespace morvane::gtk {

// The calls build on each other: items from create_menu_item() go into create_menu(), whose menu
// goes into create_icon() together with the handler. Items and menus are plain values, so the
// caller holds them in between.
class IndicatorTray final : public platform::Tray {
 public:
  explicit IndicatorTray(std::string id) : id_(std::move(id)) {}
  [[nodiscard]] std::expected<platform::MenuItem, platform::Error> create_menu_item(
      const platform::MenuItemSpec& spec) override;
  [[nodiscard]] std::expected<platform::Menu, platform::Error> create_menu(
      std::vector<platform::MenuItem> items) override;
  [[nodiscard]] std::expected<void, platform::Error> create_icon(
      std::string_view tooltip, platform::Menu menu, platform::MenuHandler on_item) override;

 private:
  // Takes the image as a file path, which create_icon()'s own callers never supply.
  [[nodiscard]] std::expected<void, platform::Error> show_icon(const std::filesystem::path& icon,
                                                               std::string_view tooltip,
                                                               const platform::Menu& menu,
                                                               platform::MenuHandler on_item);
  std::string id_;
  // Empty until assigned; calling an empty std::function throws std::bad_function_call.
  platform::MenuHandler handler_;
};

}  // namespace morvane::gtk
