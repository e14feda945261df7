// Windows hosting web views, as the core sees them.
//
// Threads: every method may be called from any thread. A backend carries the operation out on
// the event-loop thread; from a worker it waits for the answer, from the event-loop thread it
// runs it directly, so no caller ever waits for the loop from inside it.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.hpp"
#include "platform/web_shell.hpp"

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
  // focus(), with the leave the desktop gave the launch or the click that asks for the window:
  // an XDG activation token or an X11 startup id. A desktop that prevents focus stealing (Wayland,
  // and many X11 window managers) raises a window another process asks for only with one; empty
  // when there is none. A backend whose system has no such leave focuses as focus() does.
  [[nodiscard]] virtual std::expected<void, Error> focus_with_token(
      std::string_view activation_token) {
    (void)activation_token;
    return focus();
  }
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

// Which document a navigation is for, as far as the web view says.
enum class Placement {
  kTopLevel,  // the window's own document
  kFrame,     // a frame of the page
  kUnknown,   // the web view asks about frames and the window alike without saying which
};

// A navigation or a new-window request, as the rules see it (platform/web_view_events.* makes
// it from what the web view reported).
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
  // Which document the navigation is for. WebKitGTK asks about a frame's navigations as it asks
  // about the window's and names neither; it places a navigation only once its response comes,
  // or once the engine has refused a top-level document (see WindowSpec::engine_rules).
  Placement placement = Placement::kTopLevel;
};

// A download the page asks for, as the web view reports it.
struct DownloadRequest {
  // The document that started it: the URL it was committed with (empty when not known) and
  // whether it is the window's top-level document (false when the web view cannot say).
  std::string_view document_url;
  bool top_level_document = false;
  // What the download would fetch, and the file name the server or page suggests (unchecked:
  // it may be a path, empty, or anything else a server sends).
  std::string_view url;
  std::string_view suggested_name;
};

// What becomes of a download: refused before any byte is written, or offered to the user under
// `file_name`, a bare file name the backend's save dialog proposes in the Downloads folder.
struct DownloadVerdict {
  bool allowed = false;
  std::string file_name;
};

// Rules the backend may hand to its engine, where the engine alone can tell which document a
// request is for before the request is made (WebKitGTK's content rule lists): the navigation rule
// is still asked of every navigation, and these only stop earlier what it would stop.
struct EngineRules {
  // The one origin (an ASCII serialisation: scheme, "://", host) whose documents may be the
  // top-level document; a top-level document elsewhere is refused before its request.
  std::string top_level_origin;
  // Schemes no request of any document may use.
  std::vector<std::string> refused_schemes;
};

// The keys of a browser's app window that a window answers.
struct BrowserKeys {
  // What a chord does; asked only about input the page left alone (a key the page handled, with
  // preventDefault, never comes here). Threads: event-loop thread.
  std::function<BrowserAction(const KeyChord&)> action;
  // The zoom level after a zoom action at the current level. Threads: event-loop thread.
  std::function<double(BrowserAction, double current)> zoom_after;
};

// The program's own page, shown in place of a top-level load that failed.
struct UnreachablePage {
  std::string_view reason;  // why, in plain words; a constant of the core
  std::string retry_url;    // what the page's "Try again", and each retry by itself, loads
  std::chrono::milliseconds retry_after{0};  // when the window tries again by itself
};

struct ErrorPage {
  // Told of every failed top-level load of a URL the window would load; the page to show, or
  // nullopt for the web view's own handling. The window also retries at once when the system
  // reports that the network is back. Threads: event-loop thread.
  std::function<std::optional<UnreachablePage>(const LoadFailure&)> on_failure;
  // Told when a document of the window's own (not the program's page) has committed, which ends
  // a row of failures. Threads: event-loop thread.
  std::function<void()> on_loaded;
};

struct WindowSpec {
  std::string label;
  WindowContent content;
  std::string title;
  int width = 800;
  int height = 600;
  int min_width = 0;
  int min_height = 0;
  // The title of the dialog in which the window's pages ask their OK/Cancel questions (confirm()):
  // the web view's standard question, with its text and buttons, in the program's name. Without
  // one the web view asks in its own way, under its own title.
  std::optional<std::string> script_dialog_title;
  // Injected before the page's own scripts into the top-level document only.
  std::optional<std::string> initialization_script;
  // Asked before every navigation, the top-level document's and its frames'; false cancels it. A
  // backend that cannot tell a frame's navigation from a top-level one asks about both
  // (Placement::kUnknown), and asks again, placed, when the top-level document's response
  // arrives or its engine refused it; false then stops that load. Threads: event-loop thread.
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
  // Asked when a page of the window starts a download; without a handler every download is
  // refused. An allowed download is written only where the user chooses. Threads: event-loop
  // thread.
  std::function<DownloadVerdict(App&, const DownloadRequest&)> on_download;
  // What the backend's engine may enforce by itself before any request (see EngineRules).
  std::optional<EngineRules> engine_rules;
  // Whether something dragged onto the window may be dropped into its page. A dropped link or
  // file would navigate the page or hand the page the file.
  bool accept_drops = true;
  // The browser keys the window answers; none without.
  std::optional<BrowserKeys> browser_keys;
  // Which entries of the web view's own context menu stay, one answer per entry in their order;
  // without it the menu stays as the web view makes it. Threads: event-loop thread.
  std::function<std::vector<bool>(std::span<const MenuEntry>)> context_menu;
  // The program's page for a failed load; without it the web view's own.
  std::optional<ErrorPage> error_page;
  // Whether the page's text fields are checked for spelling, in the user's languages.
  bool spell_checking = false;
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
