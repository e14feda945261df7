// The tray icon, through AppIndicator (StatusNotifierItem with a D-Bus menu).
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "backends/gtk/gobject_ptr.hpp"
#include "platform/common/menu_rules.hpp"
#include "platform/services.hpp"

namespace morvane::backends::gtk {

// What the indicator shows, which it names by file: the built-in `png` written as a file in the
// first of `folders` that is private and takes it, or, when none does, `theme_name`, an image
// of the icon theme. Fails only when the build holds no picture. Threads: any.
[[nodiscard]] std::expected<std::string, platform::Error> tray_picture(
    std::span<const std::filesystem::path> folders, std::span<const unsigned char> png,
    std::string_view theme_name);

class IndicatorTray final : public platform::common::CheckedMenuTray {
 public:
  explicit IndicatorTray(std::string id) : id_(std::move(id)) {}
  [[nodiscard]] std::expected<void, platform::Error> create_icon(
      std::string_view tooltip, platform::Menu menu, platform::MenuHandler on_item) override;

 private:
  // Threads: event-loop thread.
  [[nodiscard]] std::expected<void, platform::Error> show_icon(const std::string& icon,
                                                               std::string_view tooltip,
                                                               const platform::Menu& menu,
                                                               platform::MenuHandler on_item);
  std::string id_;
  platform::MenuHandler handler_;
  // The AppIndicator, kept while the tray is: nothing else removes it.
  GObjectPtr<GObject> indicator_;
};

}  // namespace morvane::backends::gtk
