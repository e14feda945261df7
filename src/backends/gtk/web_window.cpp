#include "backends/gtk/web_window.hpp"

#include <atomic>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "backends/gtk/bridge_messages.hpp"
#include "backends/gtk/bridge_protocol.hpp"
#include "backends/gtk/gl_renderer.hpp"
#include "backends/gtk/gobject_ptr.hpp"
#include "backends/gtk/ui_thread.hpp"
#include "backends/gtk/web_shell.hpp"
#include "platform/common/content_rules.hpp"
#include "platform/common/embedded_assets.hpp"
#include "platform/common/packaged_page.hpp"
#include "platform/common/unreachable_page.hpp"
#include "platform/web_view_allowances.hpp"
#include "platform/window_size.hpp"

namespace morvane::backends::gtk {
namespace {

GdkPixbuf* window_icon() {
  // Loaded once and kept for the life of the process.
  static const GObjectPtr<GdkPixbuf> icon = []() -> GObjectPtr<GdkPixbuf> {
    const GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
    gdk_pixbuf_loader_write(loader.get(), platform::common::kWindowIconPng.data(),
                            platform::common::kWindowIconPng.size(), nullptr);
    gdk_pixbuf_loader_close(loader.get(), nullptr);
    GdkPixbuf* loaded = gdk_pixbuf_loader_get_pixbuf(loader.get());
    return loaded == nullptr ? nullptr : add_ref(loaded);
  }();
  return icon.get();
}

// The work area of the monitor a new window opens on: the one under the pointer, where window
// managers place it, or the primary one. Its frame is the window manager's and is not known
// before the window is shown; the window manager keeps the frame on the screen itself.
platform::Size work_area_here() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return {};
  GdkMonitor* monitor = nullptr;
  if (GdkSeat* seat = gdk_display_get_default_seat(display)) {
    if (GdkDevice* pointer = gdk_seat_get_pointer(seat)) {
      int x = 0;
      int y = 0;
      gdk_device_get_position(pointer, nullptr, &x, &y);
      monitor = gdk_display_get_monitor_at_point(display, x, y);
    }
  }
  if (monitor == nullptr) monitor = gdk_display_get_primary_monitor(display);
  if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
  if (monitor == nullptr) return {};
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  return {area.width, area.height};
}

// The save dialog's title.
constexpr const char* kSaveDialogTitle = "Save download";

// Whether a response says it is to be saved rather than shown: its Content-Disposition's first
// word is "attachment", as WebKit reads it.
bool is_attachment(WebKitURIResponse* response) {
  SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
  const char* value =
      headers != nullptr ? soup_message_headers_get_one(headers, "Content-Disposition") : nullptr;
  if (value == nullptr) return false;
  std::string_view text(value);
  text = text.substr(0, text.find(';'));
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return g_ascii_strncasecmp(text.data(), "attachment", text.size()) == 0 &&
         text.size() == std::strlen("attachment");
}

std::optional<std::string_view> text_of(const char* text) {
  return text != nullptr ? std::optional<std::string_view>(text) : std::nullopt;
}

}  // namespace

WebWindow::WebWindow(GtkApplication* application, platform::App& app,
                     const platform::WindowSpec& spec, const std::string& url,
                     platform::WindowHooks hooks)
    : label_(spec.label),
      script_dialog_title_(spec.script_dialog_title),
      events_(app, spec, url),
      hooks_(std::move(hooks)) {
  assert_ui_thread();
  const GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
  if (spec.initialization_script) {
    const GlibPtr<WebKitUserScript, &webkit_user_script_unref> script(webkit_user_script_new(
        spec.initialization_script->c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    webkit_user_content_manager_add_script(content.get(), script.get());
  }
  view_ = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content.get(), nullptr));
  apply_rendering_path(webkit_web_view_get_settings(view_));
  // The inspector only where the program's web views allow it (a developer's build).
  webkit_settings_set_enable_developer_extras(
      webkit_web_view_get_settings(view_),
      platform::web_view_allowances(platform::current_build()).dev_tools ? TRUE : FALSE);

  window_ = gtk_application_window_new(application);
  gtk_window_set_title(GTK_WINDOW(window_), spec.title.c_str());
  const platform::Size size = platform::fit_to_work_area(spec, work_area_here());
  gtk_window_set_default_size(GTK_WINDOW(window_), size.width, size.height);
  GdkGeometry limits{};
  limits.min_width = spec.min_width;
  limits.min_height = spec.min_height;
  gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &limits, GDK_HINT_MIN_SIZE);
  if (GdkPixbuf* icon = window_icon()) gtk_window_set_icon(GTK_WINDOW(window_), icon);
  if (spec.browser_keys) {
    // The find bar will sit above the page, in this column, once Ctrl+F first asks for it.
    column_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_start(GTK_BOX(column_), GTK_WIDGET(view_), TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(window_), column_);
    // A key reaches the page first: WebKit's view takes every key press, hands it to the web
    // process and answers GTK that it handled it. Only when the page did not (no preventDefault,
    // and no default action of WebKit's own, such as scrolling with an arrow key) does WebKit
    // send the same event through GTK once more, and this time its view lets it go on to the
    // window. A handler run after the window's own (connect_after) therefore sees exactly the
    // keys the page left alone; the arrow keys the web process reports (on_user_message).
    g_signal_connect_after(window_, "key-press-event", G_CALLBACK(on_window_key), this);
    g_signal_connect(view_, "button-press-event", G_CALLBACK(on_button), this);
    g_signal_connect(view_, "scroll-event", G_CALLBACK(on_scroll), this);
  } else {
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  }
  if (spec.context_menu) {
    g_signal_connect(view_, "context-menu", G_CALLBACK(on_context_menu), this);
  }
  if (spec.error_page) {
    g_signal_connect(view_, "load-failed-with-tls-errors", G_CALLBACK(on_tls_errors), this);
    network_watch_ = g_signal_connect(g_network_monitor_get_default(), "network-changed",
                                      G_CALLBACK(on_network_changed), this);
  }

  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     auto* owner = static_cast<WebWindow*>(self);
                     owner->window_ = nullptr;
                     owner->view_ = nullptr;
                   }),
                   this);
  g_signal_connect(view_, "user-message-received", G_CALLBACK(on_user_message), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "create", G_CALLBACK(on_create), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(on_load_failed), this);
  g_signal_connect(view_, "notify::uri", G_CALLBACK(on_uri_changed), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  g_signal_connect(view_, "permission-request", G_CALLBACK(on_permission_request), this);
  if (spec.script_dialog_title) {
    g_signal_connect(view_, "script-dialog", G_CALLBACK(on_script_dialog), this);
  }
  g_signal_connect(view_, "button-press-event", G_CALLBACK(on_input), this);
  g_signal_connect(view_, "key-press-event", G_CALLBACK(on_input), this);
  // WebKit makes its view a drop target for links and files; a drop would navigate the page.
  if (!spec.accept_drops) gtk_drag_dest_unset(GTK_WIDGET(view_));

  context_ = webkit_web_view_get_context(view_);
  g_signal_connect(context_, "download-started", G_CALLBACK(on_download_started), this);

  if (spec.engine_rules) {
    start_with_engine_rules(*spec.engine_rules);
  } else {
    load_first_page();
    if (hooks_.page_ready) hooks_.page_ready();
  }
  gtk_widget_show_all(window_);
}

void WebWindow::start_with_engine_rules(const platform::EngineRules& rules) {
  const std::string list = platform::common::content_rule_list(rules);
  const GTextPtr folder(
      g_build_filename(g_get_user_cache_dir(), g_get_prgname(), "content-rules", nullptr));
  struct Compiling {
    std::weak_ptr<bool> alive;
    WebWindow* owner;
    GObjectPtr<WebKitUserContentFilterStore> store;
  };
  auto compiling = std::make_unique<Compiling>(
      Compiling{alive_, this,
                GObjectPtr<WebKitUserContentFilterStore>(
                    webkit_user_content_filter_store_new(folder.get()))});
  const GBytesPtr source(g_bytes_new(list.data(), list.size()));
  WebKitUserContentFilterStore* store = compiling->store.get();
  webkit_user_content_filter_store_save(
      store, label_.c_str(), source.get(), nullptr,
      +[](GObject* source_object, GAsyncResult* result, gpointer data) {
        const std::unique_ptr<Compiling> done(static_cast<Compiling*>(data));
        GError* error = nullptr;
        WebKitUserContentFilter* filter = webkit_user_content_filter_store_save_finish(
            WEBKIT_USER_CONTENT_FILTER_STORE(source_object), result, &error);
        g_clear_error(&error);
        const bool alive = !done->alive.expired() && done->owner->view_ != nullptr;
        // Rules that could not be compiled leave the window without a page: it fails closed.
        if (filter != nullptr && alive) {
          webkit_user_content_manager_add_filter(
              webkit_web_view_get_user_content_manager(done->owner->view_), filter);
          from_c([&] {
            done->owner->load_first_page();
            if (done->owner->hooks_.page_ready) done->owner->hooks_.page_ready();
          });
        } else if (alive && done->owner->hooks_.page_failed) {
          from_c([&] {
            done->owner->hooks_.page_failed(
                platform::Error{"the window's content rules could not be compiled"});
          });
        }
        if (filter != nullptr) webkit_user_content_filter_unref(filter);
      },
      compiling.release());
}

void WebWindow::load_first_page() {
  ready_ = true;
  const std::string first = pending_url_.value_or(events_.home_url());
  pending_url_.reset();
  if (view_ != nullptr) webkit_web_view_load_uri(view_, first.c_str());
}

WebWindow::~WebWindow() {
  if (pending_reload_ != 0) g_source_remove(pending_reload_);
  if (pending_retry_ != 0) g_source_remove(pending_retry_);
  if (pending_print_ != 0) g_source_remove(pending_print_);
  if (network_watch_ != 0) {
    g_signal_handler_disconnect(g_network_monitor_get_default(), network_watch_);
  }
  if (context_ != nullptr) g_signal_handlers_disconnect_by_data(context_, this);
  for (auto& [download, name] : downloads_) {
    g_signal_handlers_disconnect_by_data(download, this);
    webkit_download_cancel(download);
    g_object_unref(download);
  }
  if (window_ != nullptr) {
    g_signal_handlers_disconnect_by_data(window_, this);
    if (view_ != nullptr) g_signal_handlers_disconnect_by_data(view_, this);
  }
}

gboolean WebWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* owner = static_cast<WebWindow*>(self);
  // A close request that failed to be judged keeps the window: losing it would lose the page.
  return from_c(TRUE, [&] {
    return owner->hooks_.close_requested && owner->hooks_.close_requested(*owner) ? TRUE : FALSE;
  });
}

void WebWindow::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  auto* owner = static_cast<WebWindow*>(self);
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      owner->provisional_ = true;
      owner->events_.load_started();
      break;
    case WEBKIT_LOAD_COMMITTED: {
      owner->provisional_ = false;
      const char* uri = webkit_web_view_get_uri(view);
      from_c([&] { owner->committed_url_ = uri != nullptr ? uri : ""; });
      from_c([&] { owner->events_.page_committed(); });
      // A page of the window's own is back: the retries end.
      if (!owner->events_.retry() && owner->pending_retry_ != 0) {
        g_source_remove(owner->pending_retry_);
        owner->pending_retry_ = 0;
      }
      if (uri == nullptr) break;
      const auto response = from_c(platform::CommitResponse::kKeep, [&] {
        return owner->events_.committed(uri, webkit_web_view_can_go_back(view) != FALSE);
      });
      if (response == platform::CommitResponse::kGoBack) {
        webkit_web_view_go_back(view);
      } else if (response == platform::CommitResponse::kLoadHomePage) {
        webkit_web_view_load_uri(view, owner->events_.home_url().c_str());
      }
      break;
    }
    default:
      break;
  }
}

gboolean WebWindow::on_load_failed(WebKitWebView* view, WebKitLoadEvent event, gchar* failing_uri,
                                   GError* error, gpointer self) {
  auto* owner = static_cast<WebWindow*>(self);
  // WebKit refuses some redirects itself, asking neither the navigation rule nor the response
  // policy: one to a data: URL fails only after the redirecting URL has been committed as an empty
  // document, and WebKit then shows its error page there.
  const bool online = g_network_monitor_get_network_available(g_network_monitor_get_default());
  const auto response = from_c(platform::LoadFailureResponse::kShowErrorPage, [&] {
    return owner->events_.load_failed(text_of(failing_uri), event == WEBKIT_LOAD_COMMITTED,
                                      webkit_web_view_can_go_back(view) != FALSE,
                                      failure_kind_of(error, online != FALSE));
  });
  // A page that could not be shown leaves the web view's own.
  return from_c(FALSE, [&] { return owner->carry_out(response); });
}

gboolean WebWindow::on_tls_errors(WebKitWebView* view, gchar* failing_uri, GTlsCertificate*,
                                  GTlsCertificateFlags, gpointer self) {
  auto* owner = static_cast<WebWindow*>(self);
  // The certificate is never let through; only what the window shows instead is asked. WebKit
  // reports the failure here before any commit, and not again as a failed load when this answers.
  const auto response = from_c(platform::LoadFailureResponse::kShowErrorPage, [&] {
    return owner->events_.load_failed(
        failing_uri != nullptr ? std::optional<std::string_view>(failing_uri) : std::nullopt, false,
        webkit_web_view_can_go_back(view) != FALSE, platform::LoadFailureKind::kCertificate);
  });
  // A page that could not be shown leaves the web view's own.
  return from_c(FALSE, [&] { return owner->carry_out(response); });
}

gboolean WebWindow::carry_out(platform::LoadFailureResponse response) {
  switch (response) {
    case platform::LoadFailureResponse::kShowErrorPage:
      return FALSE;
    case platform::LoadFailureResponse::kGoBack:
      if (view_ != nullptr) webkit_web_view_go_back(view_);
      return TRUE;
    case platform::LoadFailureResponse::kKeepPage:
      return TRUE;
    case platform::LoadFailureResponse::kShowProgramPage:
      break;
  }
  const auto& page = events_.program_page();
  if (!page || view_ == nullptr) return FALSE;
  const std::string html = platform::common::fill_unreachable_page(
      platform::common::unreachable_page_template(), page->reason, page->retry_url);
  // Shown at the address it stands for, so that its "Try again" and a reload load that.
  webkit_web_view_load_alternate_html(view_, html.c_str(), page->retry_url.c_str(),
                                      page->retry_url.c_str());
  if (pending_retry_ != 0) g_source_remove(pending_retry_);
  pending_retry_ = g_timeout_add(
      static_cast<guint>(page->retry_after.count()),
      +[](gpointer data) -> gboolean {
        auto* window = static_cast<WebWindow*>(data);
        window->pending_retry_ = 0;
        from_c([&] { window->retry_now(); });
        return G_SOURCE_REMOVE;
      },
      this);
  return TRUE;
}

void WebWindow::retry_now() {
  if (pending_retry_ != 0) g_source_remove(pending_retry_);
  pending_retry_ = 0;
  const auto target = events_.retry();
  if (target && view_ != nullptr) webkit_web_view_load_uri(view_, target->c_str());
}

void WebWindow::on_network_changed(GNetworkMonitor*, gboolean available, gpointer self) {
  auto* owner = static_cast<WebWindow*>(self);
  // GIO says "changed" for every route that comes or goes.
  from_c([&] {
    if (owner->events_.network_changed(available != FALSE)) owner->retry_now();
  });
}

gboolean WebWindow::on_window_key(GtkWidget*, GdkEventKey* event, gpointer self) {
  auto* owner = static_cast<WebWindow*>(self);
  const auto chord = chord_of_key(*event);
  // Arrow keys come from the page's own report (on_user_message): WebKit passes none of them on,
  // and one that it did would be carried out twice.
  if (chord.key == platform::InputKey::kLeft || chord.key == platform::InputKey::kRight) {
    return FALSE;
  }
  return from_c(FALSE, [&] { return owner->carry_out(chord) ? TRUE : FALSE; });
}

gboolean WebWindow::on_button(GtkWidget*, GdkEventButton* event, gpointer self) {
  auto* owner = static_cast<WebWindow*>(self);
  if (event->type != GDK_BUTTON_PRESS) return FALSE;
  const auto chord = chord_of_button(*event);
  if (!chord) return FALSE;
  return from_c(FALSE, [&] { return owner->carry_out(*chord) ? TRUE : FALSE; });
}

gboolean WebWindow::on_scroll(GtkWidget*, GdkEventScroll* event, gpointer self) {
  auto* owner = static_cast<WebWindow*>(self);
  // Without Ctrl the wheel scrolls the page, and nothing is added up for a later zoom.
  if ((event->state & GDK_CONTROL_MASK) == 0) {
    owner->smooth_scroll_ = 0;
    return FALSE;
  }
  const auto chord = chord_of_scroll(*event, owner->smooth_scroll_);
  if (!chord) return TRUE;  // part of a step: neither a zoom yet nor a scroll
  return from_c(FALSE, [&] { return owner->carry_out(*chord) ? TRUE : FALSE; });
}

bool WebWindow::carry_out(const platform::KeyChord& chord) {
  if (view_ == nullptr) return false;
  using platform::BrowserAction;
  const BrowserAction action = events_.browser_key(chord);
  switch (action) {
    case BrowserAction::kNone:
      return false;
    case BrowserAction::kReload:
      // On the program's page a reload is a retry of the page it stands for, now.
      if (events_.retry()) {
        retry_now();
      } else {
        webkit_web_view_reload(view_);
      }
      return true;
    case BrowserAction::kBack:
      if (webkit_web_view_can_go_back(view_)) webkit_web_view_go_back(view_);
      return true;
    case BrowserAction::kForward:
      if (webkit_web_view_can_go_forward(view_)) webkit_web_view_go_forward(view_);
      return true;
    case BrowserAction::kZoomIn:
    case BrowserAction::kZoomOut:
    case BrowserAction::kZoomReset:
      webkit_web_view_set_zoom_level(
          view_, events_.zoom_after(action, webkit_web_view_get_zoom_level(view_)));
      return true;
    case BrowserAction::kFind:
      open_find_bar();
      return true;
    case BrowserAction::kPrint:
      // The print dialog runs a loop of its own until it closes; it is not started from inside
      // the key's delivery, which WebKit itself is in the middle of.
      if (pending_print_ == 0) {
        pending_print_ = g_idle_add(
            +[](gpointer data) -> gboolean {
              auto* window = static_cast<WebWindow*>(data);
              window->pending_print_ = 0;
              if (window->view_ == nullptr) return G_SOURCE_REMOVE;
              const GObjectPtr<WebKitPrintOperation> print(
                  webkit_print_operation_new(window->view_));
              webkit_print_operation_run_dialog(print.get(), GTK_WINDOW(window->window_));
              return G_SOURCE_REMOVE;
            },
            this);
      }
      return true;
  }
  return false;
}

// Made at the first Ctrl+F, not with the window: a search bar packed beside the page, even
// hidden, keeps a shared-memory image of the window's size in this process (about 2 MiB, and 3
// in all), which most windows would carry all day without ever finding anything.
void WebWindow::make_find_bar() {
  find_bar_ = gtk_search_bar_new();
  find_entry_ = gtk_search_entry_new();
  gtk_widget_set_size_request(find_entry_, 320, -1);
  gtk_container_add(GTK_CONTAINER(find_bar_), find_entry_);
  gtk_search_bar_connect_entry(GTK_SEARCH_BAR(find_bar_), GTK_ENTRY(find_entry_));
  gtk_search_bar_set_show_close_button(GTK_SEARCH_BAR(find_bar_), TRUE);
  gtk_box_pack_start(GTK_BOX(column_), find_bar_, FALSE, FALSE, 0);
  gtk_box_reorder_child(GTK_BOX(column_), find_bar_, 0);
  g_signal_connect(find_entry_, "search-changed", G_CALLBACK(on_find_changed), this);
  g_signal_connect(find_entry_, "key-press-event", G_CALLBACK(on_find_key), this);
  gtk_widget_show_all(find_bar_);
}

void WebWindow::open_find_bar() {
  if (column_ == nullptr) return;
  if (find_bar_ == nullptr) make_find_bar();
  gtk_search_bar_set_search_mode(GTK_SEARCH_BAR(find_bar_), TRUE);
  gtk_widget_grab_focus(find_entry_);
  gtk_editable_select_region(GTK_EDITABLE(find_entry_), 0, -1);
}

void WebWindow::close_find_bar() {
  if (find_bar_ == nullptr || view_ == nullptr) return;
  webkit_find_controller_search_finish(webkit_web_view_get_find_controller(view_));
  gtk_search_bar_set_search_mode(GTK_SEARCH_BAR(find_bar_), FALSE);
  gtk_widget_grab_focus(GTK_WIDGET(view_));
}

void WebWindow::on_find_changed(GtkSearchEntry* entry, gpointer self) {
  // Only GTK and WebKit calls: nothing here throws.
  auto* owner = static_cast<WebWindow*>(self);
  if (owner->view_ == nullptr) return;
  WebKitFindController* find = webkit_web_view_get_find_controller(owner->view_);
  const char* text = gtk_entry_get_text(GTK_ENTRY(entry));
  if (text == nullptr || *text == '\0') {
    webkit_find_controller_search_finish(find);
    return;
  }
  webkit_find_controller_search(
      find, text, WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND,
      G_MAXUINT);
}

gboolean WebWindow::on_find_key(GtkWidget*, GdkEventKey* event, gpointer self) {
  auto* owner = static_cast<WebWindow*>(self);
  if (owner->view_ == nullptr) return FALSE;
  WebKitFindController* find = webkit_web_view_get_find_controller(owner->view_);
  switch (event->keyval) {
    case GDK_KEY_Escape:
      owner->close_find_bar();
      return TRUE;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
      if ((event->state & GDK_SHIFT_MASK) != 0) {
        webkit_find_controller_search_previous(find);
      } else {
        webkit_find_controller_search_next(find);
      }
      return TRUE;
    default:
      return FALSE;
  }
}

gboolean WebWindow::on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                    WebKitHitTestResult*, gpointer self) {
  auto* owner = static_cast<WebWindow*>(self);
  // A menu that could not be judged is not shown: what it offers is a trust decision.
  return from_c(TRUE, [&] {
    std::vector<WebKitContextMenuItem*> items;
    std::vector<platform::MenuEntry> entries;
    for (GList* item = webkit_context_menu_get_items(menu); item != nullptr; item = item->next) {
      auto* entry = static_cast<WebKitContextMenuItem*>(item->data);
      items.push_back(entry);
      entries.push_back(menu_entry_of(entry));
    }
    const auto kept = owner->events_.context_menu(entries);
    bool any = false;
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (kept[i]) {
        any = any || entries[i] != platform::MenuEntry::kSeparator;
      } else {
        webkit_context_menu_remove(menu, items[i]);
      }
    }
    return any ? FALSE : TRUE;  // TRUE: no menu at all rather than an empty one
  });
}

void WebWindow::on_uri_changed(WebKitWebView* view, GParamSpec*, gpointer self) {
  auto* owner = static_cast<WebWindow*>(self);
  // Outside a provisional load the URI changes only within the committed document (history
  // state, fragments) or back to it when a provisional load fails.
  if (owner->provisional_ && webkit_web_view_is_loading(view)) return;
  owner->provisional_ = false;
  const char* uri = webkit_web_view_get_uri(view);
  if (!owner->committed_url_.empty() && uri != nullptr) {
    from_c([&] { owner->committed_url_ = uri; });
  }
}

gboolean WebWindow::on_permission_request(WebKitWebView*, WebKitPermissionRequest* request,
                                          gpointer self) {
  auto* owner = static_cast<WebWindow*>(self);
  using platform::PermissionKind;
  auto kind = PermissionKind::kOther;
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    const bool audio = webkit_user_media_permission_is_for_audio_device(media);
    const bool video = webkit_user_media_permission_is_for_video_device(media);
    kind = audio && video ? PermissionKind::kMicrophoneAndCamera
           : video        ? PermissionKind::kCamera
           : audio        ? PermissionKind::kMicrophone
                          : PermissionKind::kOther;
  } else if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) {
    kind = PermissionKind::kNotifications;
  } else if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) {
    kind = PermissionKind::kLocation;
  }
  // The request waits for its answer, which may come after the user has thought about it; until
  // then it is held here. An answer that never comes is a refusal when the request is dropped,
  // which happens on the event loop whichever thread lets go of the answer last.
  const std::shared_ptr<WebKitPermissionRequest> held(
      static_cast<WebKitPermissionRequest*>(g_object_ref(request)),
      [](WebKitPermissionRequest* owned) { post_to_ui([owned] { g_object_unref(owned); }); });
  platform::PermissionAnswer answer = [held](bool granted) {
    post_to_ui([held, granted] {
      if (granted) {
        webkit_permission_request_allow(held.get());
      } else {
        webkit_permission_request_deny(held.get());
      }
    });
  };
  from_c([&] { owner->events_.permission(kind, owner->committed_url_, std::move(answer)); });
  return TRUE;
}

void WebWindow::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                          gpointer self) {
  auto* owner = static_cast<WebWindow*>(self);
  const auto delay = from_c(std::optional<std::chrono::milliseconds>(), [&] {
    return owner->events_.web_process_gone(reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API);
  });
  if (!delay || owner->pending_reload_ != 0) return;
  owner->pending_reload_ = g_timeout_add(
      static_cast<guint>(delay->count()),
      +[](gpointer data) -> gboolean {
        auto* window = static_cast<WebWindow*>(data);
        window->pending_reload_ = 0;
        window->events_.reload_done();
        if (window->view_ != nullptr) {
          webkit_web_view_load_uri(window->view_, window->events_.home_url().c_str());
        }
        return G_SOURCE_REMOVE;
      },
      owner);
}

gboolean WebWindow::on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer self) {
  auto* owner = static_cast<WebWindow*>(self);
  if (g_strcmp0(webkit_user_message_get_name(message), bridge::kKeyMessage) == 0) {
    GVariant* parameters = webkit_user_message_get_parameters(message);
    if (parameters == nullptr ||
        !g_variant_is_of_type(parameters, G_VARIANT_TYPE(bridge::kKeyType))) {
      return TRUE;
    }
    const char* key = nullptr;
    gboolean ctrl = FALSE;
    gboolean alt = FALSE;
    gboolean shift = FALSE;
    gboolean meta = FALSE;
    g_variant_get(parameters, "(&sbbbb)", &key, &ctrl, &alt, &shift, &meta);
    from_c([&] {
      (void)owner->carry_out(
          chord_of_page_arrow(key, ctrl != FALSE, alt != FALSE, shift != FALSE, meta != FALSE));
    });
    return TRUE;
  }
  if (!owner->hooks_.message) return FALSE;
  from_c([&] {
    std::shared_ptr<WebKitUserMessage> held(WEBKIT_USER_MESSAGE(g_object_ref(message)),
                                            GObjectUnref{});
    auto respond = [held](platform::Reply reply) {
      if (on_ui_thread()) return send_reply(held.get(), reply);
      post_to_ui([held, reply = std::move(reply)] { send_reply(held.get(), reply); });
    };
    owner->hooks_.message(decode_invoke(message, owner->label_), std::move(respond));
  });
  return TRUE;
}

gboolean WebWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer self) {
  auto* owner = static_cast<WebWindow*>(self);
  bool allowed = true;
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    // Only here does WebKit say which load is the top-level document's: a request it asked about
    // without telling (a frame's, or a script's navigation of the window) is judged again now.
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    const bool top_level = webkit_response_policy_decision_is_main_frame_main_resource(response);
    const char* url =
        webkit_uri_response_get_uri(webkit_response_policy_decision_get_response(response));
    if (url == nullptr) {
      allowed = false;
    } else if (top_level &&
               !from_c(false, [&] { return owner->events_.allow_top_level_response(url); })) {
      allowed = false;
    } else {
      // A response that would become a download, in any frame, is the window's download rule's.
      return from_c(true, [&] { return owner->handled_as_download(response, top_level); }) ? TRUE
                                                                                           : FALSE;
    }
  } else if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* target = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // WebKit asks the same question of every frame's navigations as of the window's.
    allowed = from_c(false, [&] {
      return owner->events_.allow_navigation(
          {target != nullptr ? std::optional<std::string_view>(target) : std::nullopt,
           platform::Placement::kUnknown, webkit_navigation_action_is_user_gesture(action) != FALSE,
           webkit_navigation_action_is_redirect(action) != FALSE, std::nullopt});
    });
  } else {
    return FALSE;
  }
  if (allowed) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

gboolean WebWindow::on_input(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<WebWindow*>(self)->events_.input();
  return FALSE;  // the page gets the event as always
}

GtkWidget* WebWindow::on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer self) {
  auto* owner = static_cast<WebWindow*>(self);
  const char* target = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  from_c([&] {
    owner->events_.new_window(
        target != nullptr ? std::optional<std::string_view>(target) : std::nullopt,
        webkit_navigation_action_is_user_gesture(action) != FALSE);
  });
  return nullptr;  // no page ever gets a window of its own
}

gboolean WebWindow::on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self) {
  auto* owner = static_cast<WebWindow*>(self);
  // Only the OK/Cancel question is asked in the program's name; the rest stay WebKit's.
  if (webkit_script_dialog_get_dialog_type(dialog) != WEBKIT_SCRIPT_DIALOG_CONFIRM ||
      owner->window_ == nullptr) {
    return FALSE;
  }
  GtkWidget* question = gtk_message_dialog_new(
      GTK_WINDOW(owner->window_),
      static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_QUESTION, GTK_BUTTONS_OK_CANCEL, "%s", webkit_script_dialog_get_message(dialog));
  gtk_window_set_title(GTK_WINDOW(question), owner->script_dialog_title_->c_str());
  // GTK names a question "Question" to assistive technology, whatever its title says.
  atk_object_set_name(gtk_widget_get_accessible(question), owner->script_dialog_title_->c_str());
  // As the web view's own question: Enter accepts.
  gtk_dialog_set_default_response(GTK_DIALOG(question), GTK_RESPONSE_OK);
  if (GtkWidget* ok = gtk_dialog_get_widget_for_response(GTK_DIALOG(question), GTK_RESPONSE_OK)) {
    gtk_widget_grab_focus(ok);
  }
  // The page waits for the answer without holding up the event loop: WebKit keeps the question
  // open while it is referenced, and takes the answer when it is closed. A dialog destroyed
  // unanswered (its window went away) is a Cancel.
  g_signal_connect_data(
      question, "response", G_CALLBACK(+[](GtkDialog* shown, gint response, gpointer data) {
        auto* asked = static_cast<WebKitScriptDialog*>(data);
        webkit_script_dialog_confirm_set_confirmed(asked, response == GTK_RESPONSE_OK);
        gtk_widget_destroy(GTK_WIDGET(shown));
      }),
      webkit_script_dialog_ref(dialog),
      +[](gpointer data, GClosure*) {
        auto* asked = static_cast<WebKitScriptDialog*>(data);
        webkit_script_dialog_close(asked);
        webkit_script_dialog_unref(asked);
      },
      G_CONNECT_DEFAULT);
  gtk_window_present(GTK_WINDOW(question));
  return TRUE;
}

bool WebWindow::handled_as_download(WebKitResponsePolicyDecision* decision, bool top_level) {
  WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
  if (!is_attachment(response) &&
      webkit_response_policy_decision_is_mime_type_supported(decision)) {
    return false;
  }
  const char* url = webkit_uri_response_get_uri(response);
  const char* suggested = webkit_uri_response_get_suggested_filename(response);
  const auto verdict = events_.download(
      {committed_url_, top_level, url != nullptr ? url : "", suggested != nullptr ? suggested : ""},
      top_level ? platform::Placement::kTopLevel : platform::Placement::kFrame);
  if (!verdict.allowed || url == nullptr) {
    webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
    return true;
  }
  allowed_downloads_[url] = verdict.file_name;
  webkit_policy_decision_download(WEBKIT_POLICY_DECISION(decision));
  return true;
}

void WebWindow::on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer self) {
  auto* owner = static_cast<WebWindow*>(self);
  if (owner->view_ == nullptr || webkit_download_get_web_view(download) != owner->view_) return;
  // Only a download the window's rule allowed at its response goes on; any other (one WebKit
  // starts for a link's download attribute, which it does not say the document of) is cancelled
  // before its destination is decided, so before a byte is written.
  const bool taken = from_c(false, [&] {
    const auto take = [&](const char* url) {
      if (url == nullptr) return false;
      const auto found = owner->allowed_downloads_.find(url);
      if (found == owner->allowed_downloads_.end()) return false;
      owner->downloads_[download] = found->second;
      owner->allowed_downloads_.erase(found);
      return true;
    };
    WebKitURIResponse* response = webkit_download_get_response(download);
    return take(webkit_uri_request_get_uri(webkit_download_get_request(download))) ||
           (response != nullptr && take(webkit_uri_response_get_uri(response)));
  });
  if (!taken) {
    webkit_download_cancel(download);
    return;
  }
  g_object_ref(download);
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), owner);
  g_signal_connect(download, "finished", G_CALLBACK(+[](WebKitDownload* done, gpointer data) {
                     auto* window = static_cast<WebWindow*>(data);
                     g_signal_handlers_disconnect_by_data(done, window);
                     window->downloads_.erase(done);
                     g_object_unref(done);
                   }),
                   owner);
}

gboolean WebWindow::on_decide_destination(WebKitDownload* download, gchar*, gpointer self) {
  auto* owner = static_cast<WebWindow*>(self);
  const auto found = owner->downloads_.find(download);
  const std::string name = found != owner->downloads_.end() ? found->second : std::string();
  if (found == owner->downloads_.end() ||
      !from_c(false, [&] { return owner->choose_destination(download, name); })) {
    webkit_download_cancel(download);
  }
  return TRUE;  // never WebKit's own choice of a place
}

bool WebWindow::choose_destination(WebKitDownload* download, const std::string& file_name) {
  GtkWidget* dialog = gtk_file_chooser_dialog_new(
      kSaveDialogTitle, window_ != nullptr ? GTK_WINDOW(window_) : nullptr,
      GTK_FILE_CHOOSER_ACTION_SAVE, "_Cancel", GTK_RESPONSE_CANCEL, "_Save", GTK_RESPONSE_ACCEPT,
      nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  // GTK asks before the user picks a file that exists; an accepted existing file is one the user
  // said to replace.
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  gtk_file_chooser_set_current_folder(chooser, downloads != nullptr ? downloads : g_get_home_dir());
  gtk_file_chooser_set_current_name(chooser, file_name.c_str());
  // WebKit takes the destination only from within this signal (its later-answer form stalls the
  // download on these versions), so the dialog runs its own loop until answered.
  const std::weak_ptr<bool> alive = alive_;
  const gint answer = gtk_dialog_run(GTK_DIALOG(dialog));
  const GTextPtr path(answer == GTK_RESPONSE_ACCEPT ? gtk_file_chooser_get_filename(chooser)
                                                    : nullptr);
  gtk_widget_destroy(dialog);
  if (alive.expired() || !path) return false;
  const GTextPtr uri(g_filename_to_uri(path.get(), nullptr, nullptr));
  if (!uri) return false;
  webkit_download_set_allow_overwrite(download,
                                      g_file_test(path.get(), G_FILE_TEST_EXISTS) ? TRUE : FALSE);
  webkit_download_set_destination(download, uri.get());
  return true;
}

std::expected<void, platform::Error> WebWindow::with_window(const std::function<void()>& act) {
  return run_on_ui([&]() -> std::expected<void, platform::Error> {
    if (window_ == nullptr) return std::unexpected(platform::Error{"window destroyed"});
    act();
    return {};
  });
}

// Deliberately un-minimises: a window brought forward from the tray, the shortcut or a second
// launch that stayed minimised would look to the user as if nothing had happened. GTK asks the
// window manager to restore it; that is a no-op for a window that is not minimised.
std::expected<void, platform::Error> WebWindow::show() {
  return with_window([&] {
    gtk_widget_show(window_);
    gtk_window_deiconify(GTK_WINDOW(window_));
  });
}

std::expected<void, platform::Error> WebWindow::hide() {
  return with_window([&] { gtk_widget_hide(window_); });
}

// Un-minimises as show() does, on purpose: focus on a minimised window would go nowhere.
std::expected<void, platform::Error> WebWindow::focus() {
  return with_window([&] {
    gtk_window_deiconify(GTK_WINDOW(window_));
    gtk_window_present(GTK_WINDOW(window_));
  });
}

// GTK hands the token to the desktop with the request to raise the window: Wayland's activation
// protocol, or the X11 startup id on the window, whose time stamp the window manager weighs
// against the user's last input.
std::expected<void, platform::Error> WebWindow::focus_with_token(
    std::string_view activation_token) {
  const std::string token(activation_token);
  return with_window([&] {
    gtk_window_deiconify(GTK_WINDOW(window_));
    gtk_window_set_startup_id(GTK_WINDOW(window_), token.c_str());
    gtk_window_present(GTK_WINDOW(window_));
  });
}

std::expected<void, platform::Error> WebWindow::navigate(std::string_view url) {
  const std::string target(url);
  return with_window([&] {
    if (!ready_) {
      pending_url_ = target;
      return;
    }
    webkit_web_view_load_uri(view_, target.c_str());
  });
}

}  // namespace morvane::backends::gtk
