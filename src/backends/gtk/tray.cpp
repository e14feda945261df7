#include "backends/gtk/tray.hpp"

#include <glib.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include "backends/gtk/ui_thread.hpp"
#include "backends/gtk/xdg_paths.hpp"
#include "backends/posix/private_folder.hpp"
#include "base/atomic_file.hpp"
#include "platform/common/embedded_assets.hpp"

namespace morvane::backends::gtk {

using platform::Error;

namespace {

// Shown only when no folder takes the picture: a generic image every icon theme has, so the
// tray, and with it the way back to the windows, is still there to click.
constexpr std::string_view kFallbackIconName = "application-x-executable";

}  // namespace

std::expected<std::string, Error> tray_picture(std::span<const std::filesystem::path> folders,
                                               std::span<const unsigned char> png,
                                               std::string_view theme_name) {
  if (png.empty())
    return std::unexpected(
        Error{"the build holds no tray picture", platform::ErrorKind::kNotFound});
  const std::string_view bytes(reinterpret_cast<const char*>(png.data()), png.size());
  for (const auto& candidate : folders) {
    // One at a time: a folder that is private but refuses the write (a read-only mount) passes
    // the picture on to the next.
    const auto folder = posix::private_folder(std::span(&candidate, 1));
    if (!folder) continue;
    const auto file = *folder / "morvane-tray.png";
    if (base::replace_file(file, bytes)) return file.string();
  }
  return std::string(theme_name);
}

std::expected<void, Error> IndicatorTray::create_icon(std::string_view tooltip, platform::Menu menu,
                                                      platform::MenuHandler on_item) {
  // The indicator names its image by file. A session whose runtime folder is missing, a file or
  // read-only still gets its tray: only a build without the picture has none.
  auto icon = tray_picture(private_folder_candidates(id_), platform::common::kWindowIconPng,
                           kFallbackIconName);
  if (!icon) return std::unexpected(icon.error());

  // Like every other service, the tray may be asked from any thread; GTK is touched only on the
  // event-loop thread.
  return run_on_ui([&] { return show_icon(*icon, tooltip, menu, std::move(on_item)); });
}

std::expected<void, Error> IndicatorTray::show_icon(const std::string& icon,
                                                    std::string_view tooltip,
                                                    const platform::Menu& menu,
                                                    platform::MenuHandler on_item) {
  assert_ui_thread();
  handler_ = std::move(on_item);
  GtkWidget* gtk_menu = gtk_menu_new();
  for (const auto& item : menu.items) {
    GtkWidget* entry = gtk_menu_item_new_with_label(item.spec.text.c_str());
    gtk_widget_set_sensitive(entry, item.spec.enabled);
    g_object_set_data_full(G_OBJECT(entry), "morvane-id", g_strdup(item.spec.id.c_str()), g_free);
    g_signal_connect(entry, "activate", G_CALLBACK(+[](GtkMenuItem* activated, gpointer self) {
                       const auto* id = static_cast<const char*>(
                           g_object_get_data(G_OBJECT(activated), "morvane-id"));
                       auto* tray = static_cast<IndicatorTray*>(self);
                       if (id != nullptr && tray->handler_) from_c([&] { tray->handler_(id); });
                     }),
                     this);
    gtk_menu_shell_append(GTK_MENU_SHELL(gtk_menu), entry);
  }
  gtk_widget_show_all(gtk_menu);

  AppIndicator* indicator =
      app_indicator_new(id_.c_str(), icon.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  if (indicator == nullptr) return std::unexpected(Error{"tray icon could not be created"});
  const std::string title(tooltip);
  app_indicator_set_title(indicator, title.c_str());
  app_indicator_set_menu(indicator, GTK_MENU(gtk_menu));
  app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
  indicator_.reset(G_OBJECT(indicator));
  return {};
}

}  // namespace morvane::backends::gtk
