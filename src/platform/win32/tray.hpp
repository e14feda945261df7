// The notification-area icon, its menu, and the balloon notifications it shows.
#pragma once

#include <mutex>

#include "platform/common/menu_rules.hpp"
#include "platform/services.hpp"
#include "platform/win32/ui_loop.hpp"

namespace morvane::win32 {

class NotifyIconTray final : public platform::common::CheckedMenuTray {
 public:
  explicit NotifyIconTray(UiLoop& loop) : loop_(loop) {}
  // Removes the icon, which Windows would otherwise leave until the pointer passes over it.
  ~NotifyIconTray() override;
  NotifyIconTray(const NotifyIconTray&) = delete;
  NotifyIconTray& operator=(const NotifyIconTray&) = delete;

  // The image is the program's first icon resource, or the system's application icon in a
  // build that has none. A click of either button opens the menu. Threads: any; the icon is made
  // on the loop's thread, and `on_item` is called there.
  [[nodiscard]] std::expected<void, platform::Error> create_icon(
      std::string_view tooltip, platform::Menu menu, platform::MenuHandler on_item) override;

  // A balloon from the icon: the notification Windows shows for a program in the notification
  // area. Fails when there is no icon yet. Threads: any.
  [[nodiscard]] std::expected<void, platform::Error> show_balloon(std::string_view title,
                                                                  std::string_view body);

 private:
  // Threads: the loop's.
  void open_menu();

  UiLoop& loop_;
  platform::Menu menu_;
  platform::MenuHandler on_item_;
  bool shown_ = false;  // the loop's thread only
};

class BalloonNotifier final : public platform::Notifier {
 public:
  explicit BalloonNotifier(NotifyIconTray& tray) : tray_(tray) {}
  // Threads: any; waits for the loop's thread.
  [[nodiscard]] std::expected<void, platform::Error> show(
      const platform::Notification& notification) override {
    return tray_.show_balloon(notification.title, notification.body);
  }

 private:
  NotifyIconTray& tray_;
};

}  // namespace morvane::win32
