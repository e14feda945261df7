// The notification-area icon, its menu, and the balloon notifications it shows.
#pragma once

#include <atomic>

#include "backends/win32/ui_loop.hpp"
#include "platform/common/menu_rules.hpp"
#include "platform/services.hpp"

namespace morvane::backends::win32 {

// The program's icon in its resources: the window icon, the tray's, and the file's own.
inline constexpr WORD kAppIconId = 32512;
// That icon at the size the two GetSystemMetrics indices give (SM_CXICON and SM_CYICON, or the
// small ones), 32 x 32 where the system reports none; null in a build without it. Threads: any.
[[nodiscard]] HICON app_icon(int width_metric, int height_metric);

class NotifyIconTray final : public platform::common::CheckedMenuTray {
 public:
  explicit NotifyIconTray(UiLoop& loop) : loop_(loop) {}
  // Removes the icon, which Windows would otherwise leave until the pointer passes over it.
  ~NotifyIconTray() override;
  NotifyIconTray(const NotifyIconTray&) = delete;
  NotifyIconTray& operator=(const NotifyIconTray&) = delete;

  // The image is the program's icon resource (kAppIconId) at the system's small icon size, or
  // the system's application icon in a build that has none. A click of either button opens the
  // menu. Threads: any; the icon is made on the loop's thread, and `on_item` is called there.
  [[nodiscard]] std::expected<void, platform::Error> create_icon(
      std::string_view tooltip, platform::Menu menu, platform::MenuHandler on_item) override;

  // A balloon from the icon: the notification Windows shows for a program in the notification
  // area. Fails when there is no icon yet. Threads: any; done on the calling thread, never
  // waiting for the loop: the reminder task shows one holding a lock that a page's push, handled
  // on the loop, takes too.
  [[nodiscard]] std::expected<void, platform::Error> show_balloon(std::string_view title,
                                                                  std::string_view body);

 private:
  // Threads: the loop's.
  void open_menu();

  UiLoop& loop_;
  platform::Menu menu_;
  platform::MenuHandler on_item_;
  // Set on the loop's thread once the icon exists, read by any thread showing a balloon.
  std::atomic<bool> shown_{false};
};

class BalloonNotifier final : public platform::Notifier {
 public:
  explicit BalloonNotifier(NotifyIconTray& tray) : tray_(tray) {}
  // Threads: any; never waits for the loop.
  [[nodiscard]] std::expected<void, platform::Error> show(
      const platform::Notification& notification) override {
    return tray_.show_balloon(notification.title, notification.body);
  }

 private:
  NotifyIconTray& tray_;
};

}  // namespace morvane::backends::win32
