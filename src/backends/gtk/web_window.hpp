// A top-level window holding one web view.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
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
  static gboolean on_top_level_response(WebWindow* owner, WebKitResponsePolicyDecision* decision);
  // The browser keys, after the page has declined the key (see the constructor).
  static gboolean on_window_key(GtkWidget*, GdkEventKey* event, gpointer self);
  static gboolean on_button(GtkWidget*, GdkEventButton* event, gpointer self);
  static gboolean on_scroll(GtkWidget*, GdkEventScroll* event, gpointer self);
  static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                  WebKitHitTestResult*, gpointer self);
  static gboolean on_tls_errors(WebKitWebView*, gchar* failing_uri, GTlsCertificate*,
                                GTlsCertificateFlags, gpointer self);
  static void on_network_changed(GNetworkMonitor*, gboolean available, gpointer self);
  static gboolean on_find_key(GtkWidget*, GdkEventKey* event, gpointer self);
  static void on_find_changed(GtkSearchEntry* entry, gpointer self);
  // Carries out what the browser keys asked for; false when the chord asks for nothing.
  bool carry_out(const platform::KeyChord& chord);
  void open_find_bar();
  void close_find_bar();
  // Shows the program's page for a failed load when the window's rule has one. Event-loop thread.
  bool show_error_page(const char* failing_uri, platform::LoadFailureKind kind);
  void retry_now();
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
  GtkWidget* find_bar_ = nullptr;  // a GtkSearchBar, for a window with browser keys
  GtkWidget* find_entry_ = nullptr;
  guint pending_print_ = 0;
  // What the wheel has turned so far towards one step, while Ctrl is held.
  double smooth_scroll_ = 0;
  // The program's page for a failed load: being loaded, shown, and what its retries load.
  bool error_page_loading_ = false;
  bool error_page_shown_ = false;
  std::string retry_url_;
  guint pending_retry_ = 0;
  gulong network_watch_ = 0;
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
};

}  // namespace morvane::backends::gtk
