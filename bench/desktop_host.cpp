// The real program, measured from inside its own event loop: the same GtkDesktopApp and the same
// run_desktop as morvane-desktop, plus one GLib timeout that probes the settings window. This is
// how the benchmarks see into the page while morvane-desktop itself carries no measuring switch.
//
//   morvane_bench_host startup  prints "first_status <CLOCK_MONOTONIC µs> <verdict>" and stays
//                               idle, so the caller can read the CPU time spent so far
//   morvane_bench_host bridge   the same, then "round_trips <JSON>" for 1,000 desktop_status calls
//                               and exits
#include <glib.h>

#include <iostream>
#include <memory>
#include <string>
#include <string_view>

#include "app/lifecycle.hpp"
#include "identity/identity.hpp"
#include "page_scripts.hpp"
#include "platform/gtk/gtk_app.hpp"
#include "platform/gtk/web_window.hpp"
#include "support/page_script.hpp"

namespace {

using morvane::bench::kFirstStatusProbe;
using morvane::bench::kProgramCall;
using morvane::bench::round_trip_script;

struct Probe {
  morvane::gtk::GtkDesktopApp& app;
  bool bridge = false;
  bool reported_error = false;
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

void measure_round_trips(Probe& probe, const std::shared_ptr<morvane::gtk::WebWindow>& window) {
  morvane::testing::evaluate_async(
      window->web_view(), round_trip_script(kProgramCall), [&probe](auto timings) {
        if (!timings) {
          std::cerr << "round trips failed: " << timings.error().message << '\n';
          return probe.app.exit(1);
        }
        std::cout << "round_trips " << *timings << std::endl;
        probe.app.exit(0);
      });
}

void attach(Probe& probe) {
  auto window = std::dynamic_pointer_cast<morvane::gtk::WebWindow>(
      probe.app.window(morvane::identity::kDesktopLabel));
  if (!window) return attach_later(probe);
  morvane::testing::evaluate_async(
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
      });
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "";
  if (mode != "startup" && mode != "bridge") {
    std::cerr << "usage: morvane_bench_host startup|bridge\n";
    return 2;
  }
  morvane::gtk::GtkDesktopApp app;
  Probe probe{app, mode == "bridge"};
  attach_later(probe);
  return morvane::app::run_desktop(app);
}
