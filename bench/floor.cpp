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
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "app/config.hpp"
#include "identity/identity.hpp"
#include "page_scripts.hpp"
#include "platform/gtk/asset_scheme.hpp"
#include "state/desktop_state.hpp"
#include "support/page_script.hpp"

namespace {

using morvane::bench::kBareCall;
using morvane::bench::kBareHandler;
using morvane::bench::kFirstStatusProbe;
using morvane::bench::round_trip_script;

struct Floor {
  WebKitWebView* view = nullptr;
  bool bridge = false;
  bool probe = false;  // startup and bridge modes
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

// The bridge module is found the way the program finds it: beside the executable.
std::string extension_directory() {
  std::error_code ec;
  const auto program = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : (program.parent_path() / "morvane-webext").string();
}

gboolean on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer data) {
  const auto& floor = *static_cast<Floor*>(data);
  webkit_user_message_send_reply(
      message, webkit_user_message_new("morvane.reply",
                                       g_variant_new("(bs)", TRUE, floor.status_json.c_str())));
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
  morvane::testing::evaluate_async(floor.view, body, [&floor, finished](auto result) {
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

void attach(Floor& floor) {
  evaluate(floor, std::string(kFirstStatusProbe), [](Floor& self, std::string verdict) {
    const gint64 now = g_get_monotonic_time();
    if (verdict.starts_with('!') || verdict == "\"retry\"") return attach_later(self);
    std::cout << "first_status " << now << ' ' << verdict << std::endl;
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
  if (mode != "startup" && mode != "idle" && mode != "bridge") {
    std::cerr << "usage: morvane_bench_floor startup|idle|bridge\n";
    return 2;
  }
  if (!gtk_init_check(nullptr, nullptr)) {
    std::cerr << "cannot open display\n";
    return 1;
  }
  Floor floor;
  floor.bridge = mode == "bridge";
  floor.probe = mode != "idle";
  floor.status_json = canned_status();

  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_set_web_extensions_directory(context, extension_directory().c_str());
  morvane::gtk::register_asset_scheme(context, morvane::app::content_security_policy());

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

  const std::string url = std::string(morvane::gtk::kAssetScheme) + "://" +
                          std::string(morvane::gtk::kAssetLoadHost) + "/index.html";
  webkit_web_view_load_uri(floor.view, url.c_str());
  gtk_widget_show_all(window);
  if (floor.probe) attach_later(floor);
  gtk_main();
  return 0;
}
