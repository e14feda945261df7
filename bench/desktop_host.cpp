// The real program, measured from inside its own event loop: the same GtkDesktopApp and the same
// run_desktop as morvane-desktop, plus one GLib timeout that probes the settings window. This is
// how the benchmarks see into the page while morvane-desktop itself carries no measuring switch.
//
//   every mode  first prints "rendering_path <path> <policy>": the path the backend chose for this
//               display and the settings window's WebKit hardware-acceleration policy
//   morvane_bench_host startup  prints "first_status <CLOCK_MONOTONIC µs> <verdict>" and stays
//                               idle, so the caller can read the CPU time spent so far
//   morvane_bench_host bridge   the same, then "round_trips <JSON>" for 1,000 desktop_status calls
//                               and exits
//   morvane_bench_host workspace  the same first line, then opens the workspace window from the
//                               settings page and prints "workspace_paint <µs at the open> <µs at
//                               its first paint> <verdict>" and stays idle (memory with both
//                               windows open); run it where the workspace origin is served
#include <glib.h>

#include <iostream>
#include <memory>
#include <string>
#include <string_view>

#include "app/lifecycle.hpp"
#include "backends/gtk/gl_renderer.hpp"
#include "backends/gtk/gtk_app.hpp"
#include "backends/gtk/web_window.hpp"
#include "identity/identity.hpp"
#include "page_scripts.hpp"
#include "support/page_script.hpp"

namespace {

using morvane::bench::kFirstStatusProbe;
using morvane::bench::kOpenWorkspace;
using morvane::bench::kProgramCall;
using morvane::bench::round_trip_script;
using morvane::bench::workspace_paint_probe;

struct Probe {
  morvane::backends::gtk::GtkDesktopApp& app;
  bool bridge = false;
  bool workspace = false;
  bool reported_error = false;
  bool reported_path = false;
  gint64 opened = 0;
};

void attach(Probe& probe);

// Polling, rather than a load signal, because the window's view is not reachable from here;
// the floor polls at the same rate so both pay the same.
void attach_later(Probe& probe) {
  g_timeout_add(
      5,
      +[](gpointer data) -> gboolean {
        attach(*static_cast<Probe*>(data));
        return G_SOURCE_REMOVE;
      },
      &probe);
}

void measure_round_trips(Probe& probe,
                         const std::shared_ptr<morvane::backends::gtk::WebWindow>& window) {
  morvane::test_support::evaluate_async(
      window->web_view(), round_trip_script(kProgramCall), [&probe](auto timings) {
        if (!timings) {
          std::cerr << "round trips failed: " << timings.error().message << '\n';
          return probe.app.exit(1);
        }
        std::cout << "round_trips " << *timings << std::endl;
        probe.app.exit(0);
      });
}

void attach_workspace(Probe& probe);

// The window appears only once the open command has run on a worker and handed the build to
// the loop, so it is looked for at the same rate as the settings window is.
void attach_workspace_later(Probe& probe) {
  g_timeout_add(
      5,
      +[](gpointer data) -> gboolean {
        attach_workspace(*static_cast<Probe*>(data));
        return G_SOURCE_REMOVE;
      },
      &probe);
}

void attach_workspace(Probe& probe) {
  auto window = std::dynamic_pointer_cast<morvane::backends::gtk::WebWindow>(
      probe.app.window(morvane::identity::kWorkspaceLabel));
  if (!window || window->web_view() == nullptr) return attach_workspace_later(probe);
  morvane::test_support::evaluate_async(window->web_view(),
                                        workspace_paint_probe(morvane::identity::kWorkspaceOrigin),
                                        [&probe, window](auto verdict) {
                                          const gint64 now = g_get_monotonic_time();
                                          if (!verdict || *verdict == "\"retry\"")
                                            return attach_workspace_later(probe);
                                          std::cout << "workspace_paint " << probe.opened << ' '
                                                    << now << ' ' << *verdict << std::endl;
                                        });
}

void open_workspace(Probe& probe,
                    const std::shared_ptr<morvane::backends::gtk::WebWindow>& window) {
  probe.opened = g_get_monotonic_time();
  morvane::test_support::evaluate_async(
      window->web_view(), std::string(kOpenWorkspace), [&probe](auto answer) {
        if (answer) return;
        std::cerr << "open_workspace failed: " << answer.error().message << '\n';
        probe.app.exit(1);
      });
  attach_workspace_later(probe);
}

void attach(Probe& probe) {
  auto window = std::dynamic_pointer_cast<morvane::backends::gtk::WebWindow>(
      probe.app.window(morvane::identity::kDesktopLabel));
  if (!window) return attach_later(probe);
  if (!probe.reported_path) {
    // The path was chosen when the window's view was made; reading it costs nothing more.
    probe.reported_path = true;
    const auto policy = webkit_settings_get_hardware_acceleration_policy(
        webkit_web_view_get_settings(window->web_view()));
    std::cout << "rendering_path "
              << morvane::platform::rendering_path_name(morvane::backends::gtk::rendering_path())
              << ' '
              << (policy == WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER    ? "never"
                  : policy == WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS ? "always"
                                                                         : "on-demand")
              << std::endl;
  }
  morvane::test_support::evaluate_async(
      window->web_view(), std::string(kFirstStatusProbe), [&probe, window](auto verdict) {
        const gint64 now = g_get_monotonic_time();
        if (!verdict || *verdict == "\"retry\"") {
          // A navigation can drop a probe that landed in the blank document; ask again.
          if (!verdict && !probe.reported_error) {
            probe.reported_error = true;
            std::cerr << "probe: " << verdict.error().message << '\n';
          }
          return attach_later(probe);
        }
        std::cout << "first_status " << now << ' ' << *verdict << std::endl;
        if (probe.bridge) measure_round_trips(probe, window);
        if (probe.workspace) open_workspace(probe, window);
      });
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "";
  if (mode != "startup" && mode != "bridge" && mode != "workspace") {
    std::cerr << "usage: morvane_bench_host startup|bridge|workspace\n";
    return 2;
  }
  morvane::backends::gtk::GtkDesktopApp app;
  Probe probe{app, mode == "bridge", mode == "workspace"};
  attach_later(probe);
  return morvane::app::run_desktop(app);
}
