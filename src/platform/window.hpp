// Windows hosting web views, as the core sees them.
//
// Threads: every method may be called from any thread. A backend carries the operation out on
// the event-loop thread; from a worker it waits for the answer, from the event-loop thread it
// runs it directly, so no caller ever waits for the loop from inside it.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/error.hpp"

namespace morvane::platform {

class App;

class Window {
 public:
  virtual ~Window() = default;

  // Threads: any; fixed for the window's life.
  [[nodiscard]] virtual const std::string& label() const = 0;
  // Threads (these four): any; from a worker each waits for the event loop. Which page a window
  // shows is never asked here: a call brings its caller's page with it (platform/bridge.hpp).
  // show() and focus() both restore a minimised window, deliberately: bringing a window forward
  // must be something the user sees.
  [[nodiscard]] virtual std::expected<void, Error> show() = 0;
  [[nodiscard]] virtual std::expected<void, Error> hide() = 0;
  [[nodiscard]] virtual std::expected<void, Error> focus() = 0;
  [[nodiscard]] virtual std::expected<void, Error> navigate(std::string_view url) = 0;
};

// What a page asks to be allowed.
enum class PermissionKind {
  kMicrophone,
  kCamera,
  kMicrophoneAndCamera,
  kNotifications,
  kLocation,
  kOther,  // anything else a web view may ask for (clipboard, pointer lock, devices, ...)
};

// Called exactly once with the decision on a permission request.
using PermissionAnswer = std::function<void(bool granted)>;

enum class ContentKind {
  kPackaged,  // a path of the packaged page, served under the packaged-asset origin
  kRemote,    // an absolute URL
};

struct WindowContent {
  ContentKind kind = ContentKind::kPackaged;
  std::string location;
};

// A top-level navigation or a new-window request, as the rules see it (platform/web_view_events.*
// makes it from what the web view reported).
struct NavigationRequest {
  std::string_view url;
  // Whether the user started it (a click, a key press, an assistive technology's action), as
  // opposed to a script on its own or a timer. A redirect carries the answer of the navigation
  // it continues.
  bool user_gesture = false;
  // How many clicks and key presses the window had received when the request came: requests
  // under the same count come from the same input. A redirect carries the count of the
  // navigation it continues.
  std::uint64_t input_count = 0;
};

struct WindowSpec {
  std::string label;
  WindowContent content;
  std::string title;
  int width = 800;
  int height = 600;
  int min_width = 0;
  int min_height = 0;
  // Injected before the page's own scripts into the top-level document only.
  std::optional<std::string> initialization_script;
  // Asked before every top-level navigation (and, where the web view cannot place a request
  // until its response, at that response); false cancels it. Frames never ask: they load as the
  // page asks. Threads: event-loop thread.
  std::function<bool(App&, const NavigationRequest&)> allow_navigation;
  // Whether the window would load `url` (allow_navigation's verdict, without its effects). A
  // top-level load that fails at a URL it would not load, a refused redirect among them, leaves
  // the page that was shown rather than the web view's error page. Threads: event-loop thread.
  std::function<bool(App&, std::string_view url)> loads;
  // Told of every request for a new window; the backend always refuses the request afterwards.
  // Threads: event-loop thread.
  std::function<void(App&, const NavigationRequest&)> on_new_window;
  // Told of every permission request of the window's pages, with the URL of the committed
  // top-level document; the request waits until `answer` is called. Without a handler every
  // request is denied. Threads: event-loop thread; `answer` may be called later, from any thread.
  std::function<void(App&, PermissionKind, std::string_view page_url, PermissionAnswer answer)>
      on_permission_request;
  // Whether something dragged onto the window may be dropped into its page. A dropped link or
  // file would navigate the page or hand the page the file.
  bool accept_drops = true;
};

enum class WindowEventKind { kCloseRequested, kOther };

class WindowEvent {
 public:
  explicit WindowEvent(WindowEventKind kind) : kind_(kind) {}
  [[nodiscard]] WindowEventKind kind() const { return kind_; }
  // Only meaningful for a close request: the window is then kept instead of destroyed.
  void veto() { vetoed_ = true; }
  [[nodiscard]] bool vetoed() const { return vetoed_; }

 private:
  WindowEventKind kind_;
  bool vetoed_ = false;
};

}  // namespace morvane::platform
