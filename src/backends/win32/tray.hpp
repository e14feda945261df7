// The notification-area icon, its menu, and the balloon notifications it shows.
#pragma once

#include <windows.h>
// After windows.h.
#include <shellapi.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>

#include "backends/win32/ui_loop.hpp"
#include "platform/common/menu_rules.hpp"
#include "platform/services.hpp"

namespace morvane::backends::win32 {

// The program's icon in its resources: the window icon, the tray's, and the file's own.
inline constexpr WORD kAppIconId = 32512;
// That icon made for `width` x `height` pixels (scaled down from a larger image where the file
// has no image of that size), or null in a build without it. Each size is made once and kept
// until the process ends; a shared icon would be whichever size was loaded first. Threads: any.
[[nodiscard]] HICON app_icon(int width, int height);
// The icon at the size the two GetSystemMetrics indices give (SM_CXICON and SM_CYICON, or the
// small ones), 32 x 32 where the system reports none. Threads: any.
[[nodiscard]] HICON app_icon_for_metrics(int width_metric, int height_metric);

// Shell_NotifyIconW, or what a test puts in its place.
using NotifyIconCall = std::function<bool(DWORD message, NOTIFYICONDATAW& data)>;

struct NotifyIconSettings {
  // Empty: Shell_NotifyIconW.
  NotifyIconCall shell;
  // At sign-in the taskbar may not be up yet, and the shell refuses the icon or does not answer
  // in time: it is asked again every `pause` (and at once when the taskbar announces itself)
  // until `patience` has passed. Zero patience: a refusal fails create_icon() at once.
  std::chrono::milliseconds patience = std::chrono::minutes(2);
  std::chrono::milliseconds pause = std::chrono::seconds(2);
  // Called on the loop's thread when the patience ran out with no icon: start-up has failed.
  std::function<void(platform::Error)> on_gave_up;
  // Called on the loop's thread when the user clicks a balloon the icon showed.
  std::function<void()> on_balloon_click;
};

class NotifyIconTray final : public platform::common::CheckedMenuTray {
 public:
  explicit NotifyIconTray(UiLoop& loop, NotifyIconSettings settings = {});
  // Removes the icon, which Windows would otherwise leave until the pointer passes over it.
  ~NotifyIconTray() override;
  NotifyIconTray(const NotifyIconTray&) = delete;
  NotifyIconTray& operator=(const NotifyIconTray&) = delete;

  // The image is the program's icon resource (kAppIconId) at the system's small icon size, or
  // the system's application icon in a build that has none. A click of either button opens the
  // menu. When the shell refuses the icon, this succeeds while the settings' patience lasts and
  // the icon is asked for again meanwhile (see NotifyIconSettings). The icon comes back whenever
  // the taskbar is made anew (Explorer restarted). Threads: any; the icon is made on the loop's
  // thread, and `on_item` is called there.
  [[nodiscard]] std::expected<void, platform::Error> create_icon(
      std::string_view tooltip, platform::Menu menu, platform::MenuHandler on_item) override;

  // A balloon from the icon: the notification Windows shows for a program in the notification
  // area. An icon the shell has lost (Explorer restarted before its announcement reached the
  // loop) is added again with the balloon. Fails when there is no icon yet. Threads: any; done
  // on the calling thread, never waiting for the loop: the reminder task shows one holding a
  // lock that a page's push, handled on the loop, takes too.
  [[nodiscard]] std::expected<void, platform::Error> show_balloon(std::string_view title,
                                                                  std::string_view body);

  // Whether the shell holds the icon now. Threads: any.
  [[nodiscard]] bool shown() const { return shown_.load(); }

 private:
  // The icon's whole description: window, id, message, image and tooltip.
  [[nodiscard]] NOTIFYICONDATAW full_data() const;
  [[nodiscard]] bool call(DWORD message, NOTIFYICONDATAW& data) const;
  // Adds the icon, or finds the shell has it still. Threads: the loop's (these three).
  [[nodiscard]] bool add_icon();
  void keep_trying(std::chrono::steady_clock::time_point deadline, bool at_start);
  void on_taskbar_created();
  void open_menu();

  UiLoop& loop_;
  NotifyIconSettings settings_;
  platform::Menu menu_;
  platform::MenuHandler on_item_;
  // Written on the loop's thread before the icon is first asked for, and never again; read by
  // any thread that shows a balloon once `made_` says so.
  HICON image_ = nullptr;
  std::wstring tooltip_;
  std::atomic<bool> made_{false};
  // Whether the shell has the icon, as far as this program knows.
  std::atomic<bool> shown_{false};
  UINT_PTR retry_timer_ = 0;  // the loop's thread only; 0 when none is set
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
