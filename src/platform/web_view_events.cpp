#include "platform/web_view_events.hpp"

#include <algorithm>
#include <atomic>
#include <memory>
#include <utility>

#include "platform/common/c_boundary.hpp"

namespace morvane::platform {

using common::from_c;

WebViewEvents::WebViewEvents(App& app, const WindowSpec& spec, std::string home_url)
    : app_(app), spec_(spec), home_url_(std::move(home_url)) {}

bool WebViewEvents::judge(const NavigationRequest& request) {
  // A rule that could not decide refuses: navigation is a trust decision.
  return from_c(false, [&] { return spec_.allow_navigation(app_, request); });
}

bool WebViewEvents::loads(std::string_view url) {
  // Asked only to choose between an error page and going back: a rule that fails keeps the
  // web view's own answer, its error page.
  return !spec_.loads || from_c(true, [&] { return spec_.loads(app_, url); });
}

bool WebViewEvents::allow_navigation(const NavigationReport& report) {
  if (!report.url) return false;
  if (!spec_.allow_navigation) return true;

  NavigationRequest request{*report.url, report.user_gesture, input_count_, report.placement};
  if (report.redirect && report.placement != Placement::kFrame) {
    // A redirect carries on the navigation it continues, and that navigation's gesture; where
    // the web view numbers navigations, one of another navigation carries nothing.
    const bool continued = !report.navigation_id || report.navigation_id == load_navigation_;
    request.user_gesture = continued && load_gesture_;
    request.input_count = continued ? load_input_count_ : input_count_;
  }
  if (!judge(request)) return false;
  const std::string url(*report.url);
  if (report.placement == Placement::kFrame) {
    last_frame_navigation_ = url;
    return true;
  }
  // The window's load under way, as far as the web view can tell.
  if (report.redirect) {
    last_redirect_ = url;
  } else {
    load_navigation_ = report.navigation_id;
    load_gesture_ = request.user_gesture;
    load_input_count_ = request.input_count;
  }
  if (report.placement == Placement::kTopLevel) last_top_level_navigation_ = url;
  if (report.placement == Placement::kUnknown) {
    if (let_through_.size() == kRemembered) let_through_.pop_front();
    let_through_.push_back({url, request.user_gesture, request.input_count});
  }
  return true;
}

bool WebViewEvents::allow_top_level_response(std::string_view url) {
  if (!spec_.allow_navigation) return true;
  last_top_level_navigation_ = std::string(url);
  if (judge({url, load_gesture_, load_input_count_, Placement::kTopLevel})) return true;
  refused_response_ = std::string(url);
  return false;
}

void WebViewEvents::judge_placed(std::string_view url) {
  if (!spec_.allow_navigation) return;
  const auto found = std::find_if(let_through_.rbegin(), let_through_.rend(),
                                  [&](const LetThrough& seen) { return seen.url == url; });
  // What the window's rule does with it (an outside link goes to the desktop) is all that is
  // left to do: the load is over either way.
  if (found == let_through_.rend()) {
    (void)judge({url, false, input_count_, Placement::kTopLevel});
  } else {
    (void)judge({url, found->user_gesture, found->input_count, Placement::kTopLevel});
  }
}

LoadFailureResponse WebViewEvents::load_failed(std::optional<std::string_view> url, bool committed,
                                               bool can_go_back) {
  if (!spec_.loads || !url) return LoadFailureResponse::kShowErrorPage;
  if (loads(*url)) {
    // A page of the window's own that fails to load gets the web view's error page, unless it
    // failed because the web view turned away the redirect it led to: that redirect's target is
    // the navigation to judge.
    const std::string target = std::exchange(last_redirect_, {});
    if (committed || target.empty() || loads(target)) return LoadFailureResponse::kShowErrorPage;
    judge_placed(target);
    return LoadFailureResponse::kKeepPage;
  }
  // Before its commit, it is the web view that turned the window's document away; one the
  // response rule refused was judged then.
  if (!committed && refused_response_ != *url) judge_placed(*url);
  refused_response_.clear();
  // A load the window would have refused anyway (a redirect the web view refused by itself, after
  // committing an empty document) takes the user back to the page they were on, as a refused
  // navigation leaves them there; that page loads again, since the one shown is already gone.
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

void WebViewEvents::page_committed() {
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

CommitResponse WebViewEvents::committed(std::string_view url, bool can_go_back) {
  // The window's own document is one the window would never load (an inline frame's address, or a
  // page of the engine's own, taken for a frame's navigation it could not place): the user is
  // taken back to where they were.
  if (!spec_.loads || loads(url)) return CommitResponse::kKeep;
  return can_go_back ? CommitResponse::kGoBack : CommitResponse::kLoadHomePage;
}

void WebViewEvents::external_scheme(std::string_view url, bool user_gesture) {
  if (!spec_.allow_navigation) return;
  // Whatever the rule answers, the launch stays stopped: a handler of the system's is started
  // only by the rule's own hand-off. Whichever document asked, starting another program leaves
  // the page as a top-level navigation does, so it is judged as the window's own.
  static_cast<void>(judge({url, user_gesture, input_count_, Placement::kTopLevel}));
}

void WebViewEvents::new_window(std::optional<std::string_view> url, bool user_gesture) {
  if (!spec_.on_new_window || !url) return;
  // A new window is nobody's frame: the request is the window's own.
  from_c([&] {
    spec_.on_new_window(app_, {*url, user_gesture, input_count_, Placement::kTopLevel});
  });
}

DownloadVerdict WebViewEvents::download(DownloadRequest request, Placement placement) {
  if (placement == Placement::kUnknown) {
    placement = request.url == last_top_level_navigation_ && request.url != last_frame_navigation_
                    ? Placement::kTopLevel
                    : Placement::kFrame;
  }
  request.top_level_document = placement == Placement::kTopLevel;
  // A frame's document is not known to the rule: only the top-level one may download anyway.
  if (!request.top_level_document) request.document_url = {};
  if (!spec_.on_download) return {};
  return from_c(DownloadVerdict{}, [&] { return spec_.on_download(app_, request); });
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
