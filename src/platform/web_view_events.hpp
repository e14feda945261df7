// What a backend's web view reports, and the program's verdict on it: one object per window, the
// same for every backend. A backend turns each event of its web view into one call here, with the
// facts its toolkit gave and nothing more, and carries out the answer; it never decides.
//
// Threads: the event-loop thread, for every member.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/restart_backoff.hpp"
#include "platform/window.hpp"

namespace morvane::platform {

class App;

struct NavigationReport {
  std::optional<std::string_view> url;  // nullopt: the web view gave none
  Placement placement = Placement::kUnknown;
  // Whether the user started it (a click, a key press, an assistive technology's action).
  bool user_gesture = false;
  // Whether it continues a navigation already under way (a server's redirect).
  bool redirect = false;
  // The web view's number for the navigation it belongs to, where it numbers them: a redirect is
  // then told apart from one of another navigation.
  std::optional<std::uint64_t> navigation_id;
};

// What to do about a top-level load that failed.
enum class LoadFailureResponse {
  kShowErrorPage,  // the web view's own error page: a page of the window that did not load
  kGoBack,         // back to the page the user was on; the failed URL is not the window's
  kKeepPage,       // nothing: no error page, and nothing to go back to
  // The program's own page in place of the failed one (program_page() says what it says); the
  // backend shows it at once and reports its commit like any other (committed()).
  kShowProgramPage,
};

// What to do about a top-level document the web view has committed.
enum class CommitResponse {
  kKeep,         // a page of the window's
  kGoBack,       // one the window would never load: back to where the user was
  kLoadHomePage  // the same, with nothing to go back to
};

class WebViewEvents {
 public:
  // `app` must outlive the object; `home_url` is the page the window was built with.
  WebViewEvents(App& app, const WindowSpec& spec, std::string home_url);

  [[nodiscard]] const WindowSpec& spec() const { return spec_; }
  [[nodiscard]] const std::string& home_url() const { return home_url_; }

  // A click or a key press reached the web view.
  void input() { ++input_count_; }

  // A navigation is about to start; false cancels it before any request is made. The window's
  // rule is asked with the navigation's placement: frames load as the page asks (what the rule
  // refuses even there aside), and only the top-level document's navigations are handed out.
  [[nodiscard]] bool allow_navigation(const NavigationReport& report);
  // The response of the top-level document's load has arrived, at `url` (its redirects followed):
  // a request the web view could not place is judged here as the window's. False stops the load.
  [[nodiscard]] bool allow_top_level_response(std::string_view url);

  // A top-level load began; what the last one left behind no longer counts.
  void load_started() { last_redirect_.clear(); }
  // The top-level load of `url` failed. `committed`: the failure came after the web view had
  // committed to the new page (what it shows is gone). `can_go_back`: the history has a page
  // before it. A failure before the commit at a URL the window would not load is the web view
  // turning the window's own document away (its engine's rules, or a scheme it cannot show): the
  // navigation is placed now and judged as the window's, with what the user did.
  [[nodiscard]] LoadFailureResponse load_failed(std::optional<std::string_view> url, bool committed,
                                                bool can_go_back);
  // The web view committed the top-level document at `url`.
  [[nodiscard]] CommitResponse committed(std::string_view url, bool can_go_back);

  // A document of the window, the top-level one or a frame's, would have the system start the
  // handler of `url`'s scheme (tel:, mailto:, ms-settings:, search-ms:). The backend has already
  // stopped it; what goes to the desktop is what the window's rule hands over, as for a link the
  // user followed, within the same bound. Called once the web view's own handler has returned.
  void external_scheme(std::string_view url, bool user_gesture);

  // The same, where the web view says why the load failed: a page of the window's own that the
  // window's error page covers gets the program's page instead of the web view's.
  [[nodiscard]] LoadFailureResponse load_failed(std::optional<std::string_view> url, bool committed,
                                                bool can_go_back, LoadFailureKind kind);
  // What the program's page says and where its retries go, after kShowProgramPage; nothing when
  // it does not stand in for a page.
  [[nodiscard]] const std::optional<UnreachablePage>& program_page() const { return program_page_; }
  // A top-level document committed, as committed() below is told of it, or the web view's own
  // error page: the program's page the backend loaded after kShowProgramPage, or any other page,
  // which ends the row of failures. (The web view's error page is never told here.)
  void page_committed();
  // The page the program's page stands for, to load now (its pause is over, the user asked, or
  // the network is back); nothing when the program's page does not stand in for one.
  [[nodiscard]] std::optional<std::string> retry() const;
  // The system says the network changed; whether to retry() at once.
  [[nodiscard]] bool network_changed(bool available) const {
    return available && program_page_.has_value();
  }

  // A key chord or pointer input the page left alone: what the window does with it.
  [[nodiscard]] BrowserAction browser_key(const KeyChord& chord) const;
  // Whether the window's keys zoom its page (then Ctrl+wheel does too).
  [[nodiscard]] bool zooms() const {
    return browser_key({InputKey::kWheelUp, true}) == BrowserAction::kZoomIn;
  }
  // The zoom level after a zoom action, from `current`.
  [[nodiscard]] double zoom_after(BrowserAction action, double current) const;
  // Which of the web view's context-menu entries stay, one answer per entry; all of them for a
  // window without a rule, none when the rule fails.
  [[nodiscard]] std::vector<bool> context_menu(std::span<const MenuEntry> entries) const;

  // A page asked for a new window; the backend refuses it whatever happens here.
  void new_window(std::optional<std::string_view> url, bool user_gesture);

  // A page of the window wants to download `request.url`. `placement` is which document asked,
  // as far as the web view says; where it cannot say, a download is the top-level document's only
  // when it goes where that document's navigation last went and no frame's has since.
  [[nodiscard]] DownloadVerdict download(DownloadRequest request, Placement placement);

  // A page asked for a permission, with `page_url` the committed top-level document's. `answer`
  // is called exactly once: with the window's rule's answer, or false when the window has none
  // or its rule fails. A backend denies too when the answer never comes and it lets the request go.
  void permission(PermissionKind kind, std::string_view page_url, PermissionAnswer answer);
  // Whether the window's permission questions are asked at all: when not, permission() denies
  // each at once, and a web view that would hold the request for the answer need not.
  [[nodiscard]] bool asks_permissions() const { return bool(spec_.on_permission_request); }

  // The web process ended. Returns how long to wait before loading the home page again, or
  // nullopt when there is nothing to do: the program ended it itself, or a reload is pending.
  // A page that keeps crashing its process is loaded ever more slowly.
  [[nodiscard]] std::optional<std::chrono::milliseconds> web_process_gone(bool ended_by_program);
  // The reload web_process_gone asked for has been made (or abandoned).
  void reload_done() { reload_pending_ = false; }

 private:
  // An unplaced navigation let through, with what started it.
  struct LetThrough {
    std::string url;
    bool user_gesture;
    std::uint64_t input_count;
  };
  // How many unplaced navigations the window remembers the gestures of.
  static constexpr std::size_t kRemembered = 32;

  [[nodiscard]] bool judge(const NavigationRequest& request);
  [[nodiscard]] bool loads(std::string_view url);
  // `url` judged as the window's own navigation, with the gesture it was let through with.
  void judge_placed(std::string_view url);

  App& app_;
  const WindowSpec spec_;
  const std::string home_url_;
  // The clicks and key presses the view received: web views say only whether a gesture started
  // a navigation, and the rules need to tell one gesture from the next.
  std::uint64_t input_count_ = 0;
  // The top-level load under way, whose redirects and response carry on its gesture.
  std::optional<std::uint64_t> load_navigation_;
  bool load_gesture_ = false;
  std::uint64_t load_input_count_ = 0;
  std::deque<LetThrough> let_through_;
  // The redirect of the top-level load under way let through last.
  std::string last_redirect_;
  // The top-level URL the response rule refused last, whose failed load is not judged again.
  std::string refused_response_;
  // Where the top-level document and a frame were last let navigate: all some web views tell of
  // where a download comes from.
  std::string last_top_level_navigation_;
  std::string last_frame_navigation_;
  base::RestartBackoff crash_backoff_;
  bool reload_pending_ = false;
  // The program's page while it stands in for a page of the window's, and whether the next
  // commit is its own.
  std::optional<UnreachablePage> program_page_;
  bool program_page_next_ = false;
};

}  // namespace morvane::platform
