#include "platform/web_view_events.hpp"

#include <atomic>
#include <memory>
#include <utility>

#include "base/url/url.hpp"
#include "platform/common/c_boundary.hpp"

namespace morvane::platform {
namespace {

using common::from_c;

// The address of a frame the page writes inline (srcdoc); no top-level document is ever there.
constexpr std::string_view kInlineFrameUrl = "about:srcdoc";

// A request the web view cannot place, which might be the window's own navigation or a frame's.
// One that a gesture started may be the user's click on a link of the page, so it is judged as
// the window's now, before any request is made. Without a gesture: http(s) ones go ahead, to be
// judged at the top-level response, so that a frame of another site loads as the page asks;
// telephone and mail addresses are dropped, as a frame's would be; a frame written inline is
// the page's own. Anything else is nullopt: judged as the window's now.
std::optional<bool> unplaced_verdict(const NavigationRequest& request) {
  if (request.user_gesture) return std::nullopt;
  if (request.url == kInlineFrameUrl) return true;
  const auto parsed = base::url::parse(request.url);
  if (!parsed) return std::nullopt;
  if (parsed->scheme == "https" || parsed->scheme == "http") return true;
  if (parsed->scheme == "tel" || parsed->scheme == "mailto") return false;
  return std::nullopt;
}

}  // namespace

WebViewEvents::WebViewEvents(App& app, const WindowSpec& spec, std::string home_url)
    : app_(app), spec_(spec), home_url_(std::move(home_url)) {}

bool WebViewEvents::judge(const NavigationRequest& request) {
  // A rule that could not decide refuses: navigation is a trust decision.
  return from_c(false, [&] { return spec_.allow_navigation(app_, request); });
}

bool WebViewEvents::allow_navigation(const NavigationReport& report) {
  if (!report.url) return false;
  if (!spec_.allow_navigation) return true;
  if (report.placement == Placement::kFrame) return true;

  NavigationRequest request{*report.url, report.user_gesture, input_count_};
  if (report.redirect) {
    // A redirect carries on the navigation it continues, and that navigation's gesture; where
    // the web view numbers navigations, one of another navigation carries nothing.
    const bool continued = !report.navigation_id || report.navigation_id == load_navigation_;
    request.user_gesture = continued && load_gesture_;
    request.input_count = continued ? load_input_count_ : input_count_;
  }
  std::optional<bool> verdict;
  if (report.placement == Placement::kUnknown) verdict = unplaced_verdict(request);
  if (!verdict) verdict = judge(request);
  // The top-level load under way, as far as the web view can tell, whose redirects and response
  // carry on its gesture.
  if (*verdict && !report.redirect) {
    load_navigation_ = report.navigation_id;
    load_gesture_ = request.user_gesture;
    load_input_count_ = request.input_count;
  }
  return *verdict;
}

bool WebViewEvents::allow_top_level_response(std::string_view url) {
  if (!spec_.allow_navigation) return true;
  return judge({url, load_gesture_, load_input_count_});
}

LoadFailureResponse WebViewEvents::load_failed(std::optional<std::string_view> url, bool committed,
                                               bool can_go_back) {
  // A page of the window's own that fails to load gets the web view's error page. A load the
  // window would have refused anyway (a redirect the web view refused by itself, asking no
  // rule) takes the user back to the page they were on, as a refused navigation leaves them
  // there; that page loads again, since the one shown is already gone.
  if (!spec_.loads || !url) return LoadFailureResponse::kShowErrorPage;
  if (from_c(true, [&] { return spec_.loads(app_, *url); })) {
    return LoadFailureResponse::kShowErrorPage;
  }
  return committed && can_go_back ? LoadFailureResponse::kGoBack : LoadFailureResponse::kKeepPage;
}

LoadFailureResponse WebViewEvents::load_failed(std::optional<std::string_view> url, bool committed,
                                               bool can_go_back, LoadFailureKind kind) {
  const LoadFailureResponse response = load_failed(url, committed, can_go_back);
  if (response != LoadFailureResponse::kShowErrorPage || !spec_.error_page || !url) {
    return response;
  }
  auto page = from_c(std::optional<UnreachablePage>{}, [&] {
    return spec_.error_page->on_failure({*url, kind});
  });
  if (!page) {
    // Not the workspace out of reach (a load stopped on purpose): what stands in stays.
    return program_page_ ? LoadFailureResponse::kKeepPage : response;
  }
  program_page_ = std::move(page);
  program_page_next_ = true;
  return LoadFailureResponse::kShowProgramPage;
}

void WebViewEvents::committed() {
  if (program_page_next_) {
    program_page_next_ = false;
    return;
  }
  program_page_.reset();
  if (spec_.error_page && spec_.error_page->on_loaded)
    from_c([&] { spec_.error_page->on_loaded(); });
}

std::optional<std::string> WebViewEvents::retry() const {
  if (!program_page_) return std::nullopt;
  return program_page_->retry_url;
}

BrowserAction WebViewEvents::browser_key(const KeyChord& chord) const {
  if (!spec_.browser_keys || !spec_.browser_keys->action) return BrowserAction::kNone;
  return from_c(BrowserAction::kNone, [&] { return spec_.browser_keys->action(chord); });
}

double WebViewEvents::zoom_after(BrowserAction action, double current) const {
  if (!spec_.browser_keys || !spec_.browser_keys->zoom_after) return current;
  return from_c(current, [&] { return spec_.browser_keys->zoom_after(action, current); });
}

std::vector<bool> WebViewEvents::context_menu(std::span<const MenuEntry> entries) const {
  if (!spec_.context_menu) return std::vector<bool>(entries.size(), true);
  // What a menu offers is a trust decision: a rule that fails, or answers for other entries,
  // keeps none.
  auto kept = from_c(std::vector<bool>{}, [&] { return spec_.context_menu(entries); });
  if (kept.size() != entries.size()) return std::vector<bool>(entries.size(), false);
  return kept;
}

void WebViewEvents::new_window(std::optional<std::string_view> url, bool user_gesture) {
  if (!spec_.on_new_window || !url) return;
  // A new window is nobody's frame: the request is the window's own.
  from_c([&] { spec_.on_new_window(app_, {*url, user_gesture, input_count_}); });
}

void WebViewEvents::permission(PermissionKind kind, std::string_view page_url,
                               PermissionAnswer answer) {
  auto answered = std::make_shared<std::atomic<bool>>(false);
  PermissionAnswer once = [answered, answer = std::move(answer)](bool granted) {
    if (!answered->exchange(true)) answer(granted);
  };
  if (!spec_.on_permission_request) return once(false);
  const bool asked = from_c(false, [&] {
    spec_.on_permission_request(app_, kind, page_url, once);
    return true;
  });
  if (!asked) once(false);
}

std::optional<std::chrono::milliseconds> WebViewEvents::web_process_gone(bool ended_by_program) {
  // The program never ends a web process by accident; any other end leaves a blank window until
  // the page is loaded again.
  if (ended_by_program || reload_pending_) return std::nullopt;
  reload_pending_ = true;
  return crash_backoff_.next(base::RestartBackoff::Clock::now());
}

}  // namespace morvane::platform
