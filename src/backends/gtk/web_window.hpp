// A top-level window holding one web view.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/app_base.hpp"
#include "platform/web_view_events.hpp"
#include "platform/window.hpp"

namespace morvane::backends::gtk {

class WebWindow final : public platform::Window {
 public:
  // Event-loop thread only. `app` is handed to the window's rules and must outlive the window.
  WebWindow(GtkApplication* application, platform::App& app, const platform::WindowSpec& spec,
            const std::string& url, platform::WindowHooks hooks);
  ~WebWindow() override;
  WebWindow(const WebWindow&) = delete;
  WebWindow& operator=(const WebWindow&) = delete;

  // Threads: every method of the platform interface may be called from any thread; see
  // platform/window.hpp.
  [[nodiscard]] const std::string& label() const override { return label_; }
  [[nodiscard]] std::expected<void, platform::Error> show() override;
  [[nodiscard]] std::expected<void, platform::Error> hide() override;
  [[nodiscard]] std::expected<void, platform::Error> focus() override;
  [[nodiscard]] std::expected<void, platform::Error> focus_with_token(
      std::string_view activation_token) override;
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
  static gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self);
  static gboolean on_input(GtkWidget*, GdkEvent*, gpointer self);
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
  // What a load failure calls for, carried out; TRUE when the web view's own page is not shown.
  gboolean carry_out(platform::LoadFailureResponse response);
  // Carries out what the browser keys ask of `chord`; false when they ask for nothing.
  bool carry_out(const platform::KeyChord& chord);
  void make_find_bar();
  void open_find_bar();
  void close_find_bar();
  void retry_now();
  [[nodiscard]] std::expected<void, platform::Error> with_window(const std::function<void()>& act);

  const std::string label_;
  // The title of the page's OK/Cancel questions; none leaves them to WebKit.
  const std::optional<std::string> script_dialog_title_;
  platform::WebViewEvents events_;
  platform::WindowHooks hooks_;
  GtkWidget* window_ = nullptr;  // owned by GTK; null once destroyed
  WebKitWebView* view_ = nullptr;
  // The URL of the document the view has committed to, which is what its pages' calls come
  // from. The view's own URI already names the next page while a load is provisional.
  std::string committed_url_;
  guint pending_reload_ = 0;
  bool provisional_ = false;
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
  GtkWidget* column_ = nullptr;    // the page, and the find bar above it, with browser keys
  GtkWidget* find_bar_ = nullptr;  // a GtkSearchBar, from the first Ctrl+F on
  GtkWidget* find_entry_ = nullptr;
  guint pending_print_ = 0;
  guint pending_retry_ = 0;
  gulong network_watch_ = 0;
  // What the wheel has turned so far towards one step, while Ctrl is held.
  double smooth_scroll_ = 0;
};

}  // namespace morvane::backends::gtk
