// The floor the program is compared with: a bare GTK window holding one WebKitGTK view that
// loads the same packaged page from the same morvane:// scheme (the backend's own
// register_asset_scheme) with the same bridge module in the web process, and answers every
// invoke at once with a fixed desktop_status record. No GtkApplication, tray, shortcut,
// notifier, updater or command layer: what is left is what any WebKitGTK shell pays.
//
//   morvane_bench_floor startup  prints "first_status <CLOCK_MONOTONIC µs> <verdict>" and stays
//                                idle, so the caller can read the CPU time spent so far
//   morvane_bench_floor idle     shows the page and runs until stopped (memory and idle figures)
//   morvane_bench_floor bridge   prints "round_trips <JSON>" for 1,000 bare script-message round
//                                trips answered at once by a reply handler, then exits
//   morvane_bench_floor record   prints the desktop_status record it answers with, and exits (the
//                                Chromium peer's stand-in bridge answers with the same)
//   morvane_bench_floor workspace  the first line as for startup, then the page's open_workspace
//                                call opens a second bare window on the workspace origin's home
//                                page, whose calls are answered with null; prints "workspace_paint
//                                <µs at the open> <µs at its first paint> <verdict>" and stays idle
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "app/config.hpp"
#include "backends/gtk/asset_scheme.hpp"
#include "backends/gtk/bridge_protocol.hpp"
#include "backends/gtk/executable_path.hpp"
#include "backends/gtk/extension_folder.hpp"
#include "backends/gtk/gl_renderer.hpp"
#include "identity/identity.hpp"
#include "identity/version.hpp"
#include "page_scripts.hpp"
#include "state/desktop_state.hpp"
#include "support/page_script.hpp"
#include "workspace/workspace_window.hpp"

namespace {

using morvane::bench::kBareCall;
using morvane::bench::kBareHandler;
using morvane::bench::kFirstStatusProbe;
using morvane::bench::kOpenWorkspace;
using morvane::bench::round_trip_script;
using morvane::bench::workspace_paint_probe;

struct Floor {
  WebKitWebView* view = nullptr;
  WebKitWebView* second_view = nullptr;
  bool bridge = false;
  bool workspace = false;
  bool probe = false;  // every mode but idle
  gint64 opened = 0;
  std::string status_json;
};

// What a fresh profile's desktop_status answers, so the page ends in the same state as the
// program's and the same amount of layout and painting is done.
std::string canned_status() {
  nlohmann::ordered_json record;
  record["version"] = std::string(morvane::identity::kVersion);
  record["startup"] = false;
  record["notifications"] = false;
  record["update_status"] = std::string(morvane::state::kInitialUpdateStatus);
  record["update_ready"] = false;
  return record.dump();
}

// The bridge module is found the way the program finds it, by the backend's own rule.
std::string extension_directory() {
  return morvane::backends::gtk::extension_folder(morvane::backends::gtk::executable_path(),
                                                  morvane::backends::gtk::built_extension_layout())
      .string();
}

void open_second_window(Floor& floor);

// The command name is the first member of the bridge's invoke parameters.
std::string command_name(WebKitUserMessage* message) {
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (parameters == nullptr ||
      !g_variant_is_of_type(parameters,
                            G_VARIANT_TYPE(morvane::backends::gtk::bridge::kInvokeType))) {
    return {};
  }
  GVariant* name = g_variant_get_child_value(parameters, 0);
  gsize length = 0;
  const auto* bytes = static_cast<const char*>(g_variant_get_fixed_array(name, &length, 1));
  std::string text(bytes, length);
  g_variant_unref(name);
  return text;
}

// A successful answer to the bridge's call, `json` its value.
void answer(WebKitUserMessage* message, const char* json) {
  webkit_user_message_send_reply(
      message, webkit_user_message_new("morvane.reply", g_variant_new("(bs)", TRUE, json)));
}

gboolean on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer data) {
  auto& floor = *static_cast<Floor*>(data);
  const bool open = command_name(message) == "open_workspace";
  answer(message, open ? "null" : floor.status_json.c_str());
  if (open) open_second_window(floor);
  return TRUE;
}

gboolean on_bare_message(WebKitUserContentManager*, JSCValue* value,
                         WebKitScriptMessageReply* reply, gpointer data) {
  const auto& floor = *static_cast<Floor*>(data);
  JSCValue* answer =
      jsc_value_new_from_json(jsc_value_get_context(value), floor.status_json.c_str());
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  return TRUE;
}

using Finished = void (*)(Floor&, std::string);

// The same call the program's host makes, so both sides pay the same for their scripts.
void evaluate(Floor& floor, const std::string& body, Finished finished) {
  morvane::test_support::evaluate_async(floor.view, body, [&floor, finished](auto result) {
    finished(floor, result ? std::move(*result) : "!" + result.error().message);
  });
}

void attach(Floor& floor);

void attach_later(Floor& floor) {
  g_timeout_add(
      5,
      +[](gpointer data) -> gboolean {
        attach(*static_cast<Floor*>(data));
        return G_SOURCE_REMOVE;
      },
      &floor);
}

void attach_second(Floor& floor);

void attach_second_later(Floor& floor) {
  g_timeout_add(
      5,
      +[](gpointer data) -> gboolean {
        attach_second(*static_cast<Floor*>(data));
        return G_SOURCE_REMOVE;
      },
      &floor);
}

// Polled at the program's rate: the host looks for its workspace window every 5 ms too.
void attach_second(Floor& floor) {
  if (floor.second_view == nullptr) return attach_second_later(floor);
  morvane::test_support::evaluate_async(floor.second_view,
                                        workspace_paint_probe(morvane::identity::kWorkspaceOrigin),
                                        [&floor](auto verdict) {
                                          const gint64 now = g_get_monotonic_time();
                                          if (!verdict || *verdict == "\"retry\"")
                                            return attach_second_later(floor);
                                          std::cout << "workspace_paint " << floor.opened << ' '
                                                    << now << ' ' << *verdict << std::endl;
                                        });
}

// The workspace page's calls (its reminder push) are answered with null, as the program answers
// an accepted push, so the page goes on to its own work (it formats the callback's time) and ends
// in the state the program's page ends in.
gboolean on_workspace_message(WebKitWebView*, WebKitUserMessage* message, gpointer) {
  answer(message, "null");
  return TRUE;
}

// As bare as the first: the default context, a content manager of its own and nothing in it,
// the workspace window's title, size and home page, hidden on a close request.
void open_second_window(Floor& floor) {
  if (floor.second_view != nullptr) return;
  const auto spec = morvane::workspace::workspace_window_spec();
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  floor.second_view =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, nullptr));
  morvane::backends::gtk::apply_rendering_path(webkit_web_view_get_settings(floor.second_view));
  g_object_unref(content);
  g_signal_connect(floor.second_view, "user-message-received", G_CALLBACK(on_workspace_message),
                   nullptr);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), spec.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), spec.width, spec.height);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(floor.second_view));
  g_signal_connect(window, "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), nullptr);
  webkit_web_view_load_uri(floor.second_view, spec.content.location.c_str());
  gtk_widget_show_all(window);
}

void open_workspace(Floor& floor) {
  floor.opened = g_get_monotonic_time();
  evaluate(floor, std::string(kOpenWorkspace), [](Floor&, std::string answer) {
    if (!answer.starts_with('!')) return;
    std::cerr << "open_workspace failed: " << answer.substr(1) << '\n';
    gtk_main_quit();
  });
  attach_second_later(floor);
}

void attach(Floor& floor) {
  evaluate(floor, std::string(kFirstStatusProbe), [](Floor& self, std::string verdict) {
    const gint64 now = g_get_monotonic_time();
    if (verdict.starts_with('!') || verdict == "\"retry\"") return attach_later(self);
    std::cout << "first_status " << now << ' ' << verdict << std::endl;
    if (self.workspace) return open_workspace(self);
    if (!self.bridge) return;
    evaluate(self, round_trip_script(kBareCall), [](Floor&, std::string timings) {
      if (timings.starts_with('!')) {
        std::cerr << "round trips failed: " << timings.substr(1) << '\n';
      } else {
        std::cout << "round_trips " << timings << std::endl;
      }
      gtk_main_quit();
    });
  });
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "";
  if (mode == "record") {
    std::cout << canned_status() << std::endl;
    return 0;
  }
  if (mode != "startup" && mode != "idle" && mode != "bridge" && mode != "workspace") {
    std::cerr << "usage: morvane_bench_floor startup|idle|bridge|workspace|record\n";
    return 2;
  }
  if (!gtk_init_check(nullptr, nullptr)) {
    std::cerr << "cannot open display\n";
    return 1;
  }
  // As early as the program starts it: the floor has nothing to do meanwhile, so it waits for
  // the whole probe at its first view.
  morvane::backends::gtk::start_rendering_path_probe();
  Floor floor;
  floor.bridge = mode == "bridge";
  floor.workspace = mode == "workspace";
  floor.probe = mode != "idle";
  floor.status_json = canned_status();

  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_set_web_extensions_directory(context, extension_directory().c_str());
  morvane::backends::gtk::register_asset_scheme(context, morvane::app::content_security_policy());

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  if (floor.bridge) {
    const std::string handler(kBareHandler);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, handler.c_str(),
                                                                           nullptr);
    g_signal_connect(content, ("script-message-with-reply-received::" + handler).c_str(),
                     G_CALLBACK(on_bare_message), &floor);
  }
  floor.view =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, nullptr));
  // The program's rendering path, chosen by the backend's own rule: the floor is bare WebKit
  // drawing the way the program's views draw on this display.
  morvane::backends::gtk::apply_rendering_path(webkit_web_view_get_settings(floor.view));
  g_object_unref(content);
  g_signal_connect(floor.view, "user-message-received", G_CALLBACK(on_user_message), &floor);

  const auto desktop = morvane::app::desktop_window_spec();
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), desktop.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), desktop.width, desktop.height);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(floor.view));
  // Like the program, a close request only hides the window, so both can be idled hidden.
  g_signal_connect(window, "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  const std::string url = std::string(morvane::backends::gtk::kAssetScheme) + "://" +
                          std::string(morvane::backends::gtk::kAssetLoadHost) + "/index.html";
  webkit_web_view_load_uri(floor.view, url.c_str());
  gtk_widget_show_all(window);
  if (floor.probe) attach_later(floor);
  gtk_main();
  return 0;
}
