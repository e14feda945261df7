// A top-level window holding one web view.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "base/restart_backoff.hpp"
#include "platform/app.hpp"
#include "platform/window.hpp"

namespace morvane::backends::gtk {

class WebWindow final : public platform::Window {
 public:
  struct Hooks {
    // Asked on a close request; true keeps the window.
    std::function<bool(WebWindow&)> on_close_request;
    // A bridge call from the top-level document.
    std::function<void(WebWindow&, WebKitUserMessage*)> on_bridge_message;
  };

  // Event-loop thread only. `app` is handed to the window's navigation and new-window rules and
  // must outlive the window.
  WebWindow(GtkApplication* application, platform::App& app, const platform::WindowSpec& spec,
            const std::string& url, Hooks hooks);
  ~WebWindow() override;
  WebWindow(const WebWindow&) = delete;
  WebWindow& operator=(const WebWindow&) = delete;

  // Threads: every method of the platform interface may be called from any thread; see
  // platform/window.hpp.
  [[nodiscard]] const std::string& label() const override { return label_; }
  [[nodiscard]] std::expected<void, platform::Error> show() override;
  [[nodiscard]] std::expected<void, platform::Error> hide() override;
  [[nodiscard]] std::expected<void, platform::Error> focus() override;
  [[nodiscard]] std::expected<void, platform::Error> navigate(std::string_view url) override;

  // The web view itself, for tools that drive the real window from outside the program (the
  // benchmark and test hosts); null once the window is destroyed. Threads: event-loop thread.
  [[nodiscard]] WebKitWebView* web_view() const { return view_; }
  // The top-level GTK window; null once destroyed. Threads: event-loop thread.
  [[nodiscard]] GtkWindow* gtk_window() const {
    return window_ != nullptr ? GTK_WINDOW(window_) : nullptr;
  }

 private:
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static void on_uri_changed(WebKitWebView*, GParamSpec*, gpointer self);
  static gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent event, gchar* failing_uri,
                                 GError*, gpointer self);
  static gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request,
                                        gpointer self);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                        gpointer self);
  static gboolean on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer self);
  static gboolean on_input(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_response(WebWindow* owner, WebKitResponsePolicyDecision* decision);
  static void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer self);
  static gboolean on_decide_destination(WebKitDownload* download, gchar*, gpointer self);
  // Whether a response is to become a download rather than a document; if so, the window's rule
  // has been asked and the response downloaded or ignored.
  [[nodiscard]] bool handled_as_download(WebKitResponsePolicyDecision* decision, bool top_level);
  // Asks the user where an allowed download goes; false when they chose nothing.
  [[nodiscard]] bool choose_destination(WebKitDownload* download, const std::string& file_name);
  // The engine's rules compiled and handed to the view; then the first page loads. Without
  // them, nothing loads: the rules are what keep the window's pages where they belong.
  void start_with_engine_rules(const platform::EngineRules& rules);
  void load_first_page();
  // Gesture of the unplaced navigation to `url` let through last, if any.
  [[nodiscard]] platform::NavigationRequest placed_request(const char* url) const;
  // What the rules are told of `action` (see platform::NavigationRequest).
  [[nodiscard]] platform::NavigationRequest request_of(WebKitNavigationAction* action,
                                                       const char* url) const;
  [[nodiscard]] std::expected<void, platform::Error> with_window(const std::function<void()>& act);

  platform::App& app_;
  const std::string label_;
  const platform::WindowSpec spec_;
  Hooks hooks_;
  GtkWidget* window_ = nullptr;  // owned by GTK; null once destroyed
  WebKitWebView* view_ = nullptr;
  // The URL of the document the view has committed to, which is what its pages' calls come
  // from. The view's own URI already names the next page while a load is provisional.
  std::string committed_url_;
  // The page the window was built with; it is shown again when the web process dies.
  const std::string home_url_;
  base::RestartBackoff crash_backoff_;
  guint pending_reload_ = 0;
  bool provisional_ = false;
  // The clicks and key presses the view received: WebKit says only whether a gesture started a
  // navigation, and the rules need to tell one gesture from the next.
  std::uint64_t input_count_ = 0;
  // The gesture of the top-level load under way, which its redirects carry on.
  bool load_user_gesture_ = false;
  std::uint64_t load_input_count_ = 0;
  // Unplaced navigations let through lately, with their gestures: when the engine turns one away
  // as the top-level document's, the window judges it with what the user did.
  struct LetThrough {
    std::string url;
    bool user_gesture;
    std::uint64_t input_count;
  };
  std::deque<LetThrough> let_through_;
  // The redirect of the top-level load under way let through last.
  std::string last_redirect_;
  // The top-level URL the response policy refused last, whose failed load is not judged again.
  std::string refused_response_;
  // Downloads the window's rule allowed at their response, by URL, with the name to offer; each is
  // taken by the download that starts from it.
  std::map<std::string, std::string> allowed_downloads_;
  // Downloads of this view under way, each with the name to offer.
  std::map<WebKitDownload*, std::string> downloads_;
  WebKitWebContext* context_ = nullptr;
  // Until the engine's rules are in place, a navigation asked for waits here.
  bool ready_ = false;
  std::optional<std::string> pending_url_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace morvane::backends::gtk
