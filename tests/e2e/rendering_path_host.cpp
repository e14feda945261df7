// The real program's start-up and backend, asked from inside its own event loop which rendering
// path its web views were given. Nothing on screen says so, and morvane-desktop carries no switch
// to tell; the host reads the settings of the settings window's own web view.
//
// Prints one line, "rendering <JSON>": the hardware-acceleration policy of the `desktop` window's
// web view ("never", "always" or "on-demand"), and the display's OpenGL renderer as the backend
// reports it (null when it has none). Then exits 0.
#include <glib.h>

#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>

#include "app/lifecycle.hpp"
#include "backends/gtk/gl_renderer.hpp"
#include "backends/gtk/gtk_app.hpp"
#include "backends/gtk/web_window.hpp"
#include "identity/identity.hpp"

namespace {

using morvane::backends::gtk::GtkDesktopApp;
using morvane::backends::gtk::WebWindow;

const char* policy_name(WebKitHardwareAccelerationPolicy policy) {
  switch (policy) {
    case WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER:
      return "never";
    case WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS:
      return "always";
    case WEBKIT_HARDWARE_ACCELERATION_POLICY_ON_DEMAND:
      return "on-demand";
  }
  return "unknown";
}

gboolean report(gpointer data) {
  auto& app = *static_cast<GtkDesktopApp*>(data);
  auto window = std::dynamic_pointer_cast<WebWindow>(app.window(morvane::identity::kDesktopLabel));
  if (!window) return G_SOURCE_CONTINUE;
  const auto policy = webkit_settings_get_hardware_acceleration_policy(
      webkit_web_view_get_settings(window->web_view()));
  const auto renderer = morvane::backends::gtk::display_gl_renderer(gdk_display_get_default());
  const nlohmann::json line{{"policy", policy_name(policy)},
                            {"renderer", renderer ? nlohmann::json(*renderer) : nlohmann::json()}};
  std::cout << "rendering " << line.dump() << std::endl;
  app.exit(0);
  return G_SOURCE_REMOVE;
}

}  // namespace

int main() {
  GtkDesktopApp app;
  g_timeout_add(1, report, &app);
  return morvane::app::run_desktop(app);
}
