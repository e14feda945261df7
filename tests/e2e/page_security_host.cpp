// The real program's start-up and backend, probed from inside its own event loop, to check what a
// page can do: the settings page's policy must stop inline script, and only a window's top-level
// document may reach the command bridge, never a frame inside it. A person cannot see either, so
// this host asks the pages themselves; morvane-desktop carries no such switch.
//
// The reminder push is for the workspace origin's page alone: a page elsewhere cannot make it, even
// in a window labelled as the workspace's.
//
// Prints one line each "blank <JSON>", "settings <JSON>", "framed <JSON>" and "elsewhere <JSON>",
// then exits 0.
#include <glib.h>

#include <iostream>
#include <memory>
#include <string>
#include <string_view>

#include "app/lifecycle.hpp"
#include "backends/gtk/gtk_app.hpp"
#include "backends/gtk/web_window.hpp"
#include "identity/identity.hpp"
#include "support/page_script.hpp"

namespace {

using morvane::backends::gtk::GtkDesktopApp;
using morvane::backends::gtk::WebWindow;

constexpr const char* kWaitForPage = R"JS(
  for (let i = 0; i < 400 && (document.readyState !== 'complete' || !window.morvane); i++) {
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
)JS";

// Sent the moment the settings window exists, so it runs in the window's first, blank document
// while the settings page is still loading: a call from there must not count as the page's.
// Nothing is awaited, as the document is about to be replaced; if the call were admitted, the
// notifications preference would be on when the settings probe reads the status.
constexpr const char* kBlankDocumentProbe = R"JS(
  if (window.morvane) window.morvane.invoke('set_notifications', { enabled: true }).catch(() => {});
  return { href: location.href, bridge: typeof window.morvane };
)JS";

// Inline script and a frame, both of which the settings page's policy forbids. Then calls whose
// names carry a NUL or a lone surrogate, and one whose arguments are far too long: none may run.
// A navigation away from the packaged page is cancelled. The status is read last.
constexpr const char* kSettingsProbe = R"JS(
  const violations = [];
  document.addEventListener('securitypolicyviolation', (e) => violations.push(e.violatedDirective));
  const inline = document.createElement('script');
  inline.textContent = 'window.inlineScriptRan = true;';
  document.head.appendChild(inline);
  const frame = document.createElement('iframe');
  frame.src = 'morvane://localhost/index.html';
  document.body.appendChild(frame);
  await new Promise((resolve) => setTimeout(resolve, 500));
  const attempt = async (name, args) => {
    try { return await window.morvane.invoke(name, args); } catch (e) { return 'refused: ' + e; }
  };
  const odd = {
    nul: await attempt('set_notifications\u0000junk', { enabled: true }),
    trailingNul: await attempt('desktop_status\u0000', {}),
    loneSurrogate: await attempt('desktop_status\uD800', {}),
    oversized: await attempt('set_notifications', { enabled: true, pad: 'x'.repeat(4 << 20) }),
  };
  const before = location.href;
  location.href = 'file:///etc/hostname';
  await new Promise((resolve) => setTimeout(resolve, 500));
  const stayed = location.href === before && typeof window.morvane === 'object';
  const status = await attempt('desktop_status', {});
  return { bridge: typeof window.morvane, inlineScriptRan: window.inlineScriptRan === true,
           violations, odd, stayed, status };
)JS";

// A page that may hold frames: the bridge must be in its top-level document only, and calls from
// a page the capabilities do not know are refused.
constexpr const char* kFramedPage =
    "data:text/html,<!DOCTYPE html><title>framed</title><iframe srcdoc='<p>inner</p>'></iframe>";
constexpr const char* kFramedProbe = R"JS(
  const frame = document.querySelector('iframe');
  for (let i = 0; i < 200 && !(frame.contentDocument && frame.contentDocument.readyState === 'complete'); i++) {
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
  let call = null;
  try { call = await window.morvane.invoke('desktop_status', {}); } catch (e) { call = 'refused: ' + e; }
  let sync = null;
  try { sync = await window.morvane.invoke('sync_reminders', { identity: '', rows: [] }); } catch (e) { sync = 'refused: ' + e; }
  return { top: typeof window.morvane, frame: typeof frame.contentWindow.morvane,
           frameWebkit: typeof frame.contentWindow.webkit, call, sync };
)JS";

// A window with the workspace window's label showing a page of another origin pushes a list
// that would be valid from the workspace page.
constexpr const char* kElsewherePage = "data:text/html,<!DOCTYPE html><title>elsewhere</title>";
constexpr const char* kElsewhereProbe = R"JS(
  // The window's first, blank document answers too; the probe is sent again until the page is in.
  if (location.protocol !== 'data:') throw new Error('not loaded yet');
  const due = Math.floor(Date.now() / 1000) + 60;
  let sync = null;
  try {
    sync = await window.morvane.invoke('sync_reminders',
                                       { identity: 'demo-user', rows: [{ id: 'probe', due }] });
  } catch (e) { sync = 'refused: ' + e; }
  return { href: location.href, bridge: typeof window.morvane, sync };
)JS";

struct Probe {
  GtkDesktopApp& app;
};

// A probe sent while the window still shows its first, blank document is dropped when the page
// itself loads; it is then sent again.
void evaluate(std::shared_ptr<WebWindow> window, const char* script,
              std::function<void(std::string)> next, Probe& probe, int attempts_left = 100) {
  morvane::test_support::evaluate_async(
      window->web_view(), std::string(kWaitForPage) + script,
      [&probe, window, script, next, attempts_left](auto result) {
        if (result) return next(*result);
        if (attempts_left == 0) {
          std::cerr << "probe failed: " << result.error().message << '\n';
          return probe.app.exit(1);
        }
        auto retry = new std::function<void()>([&probe, window, script, next, attempts_left] {
          evaluate(window, script, next, probe, attempts_left - 1);
        });
        g_timeout_add_full(
            G_PRIORITY_DEFAULT, 100,
            +[](gpointer data) -> gboolean {
              (*static_cast<std::function<void()>*>(data))();
              return G_SOURCE_REMOVE;
            },
            retry, +[](gpointer data) { delete static_cast<std::function<void()>*>(data); });
      });
}

std::shared_ptr<WebWindow> probe_window(Probe& probe, std::string_view label, const char* page) {
  morvane::platform::WindowSpec spec;
  spec.label = std::string(label);
  spec.content = {morvane::platform::ContentKind::kRemote, page};
  spec.title = std::string(label);
  auto built = probe.app.build_window(spec);
  auto window = built ? std::dynamic_pointer_cast<WebWindow>(*built) : nullptr;
  if (!window) std::cerr << label << " window not built\n";
  return window;
}

void probe_elsewhere(Probe& probe) {
  auto window = probe_window(probe, morvane::identity::kWorkspaceLabel, kElsewherePage);
  if (!window) return probe.app.exit(1);
  evaluate(
      window, kElsewhereProbe,
      [&probe](const std::string& json) {
        std::cout << "elsewhere " << json << std::endl;
        probe.app.exit(0);
      },
      probe);
}

void probe_framed(Probe& probe) {
  auto window = probe_window(probe, "probe", kFramedPage);
  if (!window) return probe.app.exit(1);
  evaluate(
      window, kFramedProbe,
      [&probe](const std::string& json) {
        std::cout << "framed " << json << std::endl;
        probe_elsewhere(probe);
      },
      probe);
}

gboolean attach(gpointer data) {
  auto& probe = *static_cast<Probe*>(data);
  auto window =
      std::dynamic_pointer_cast<WebWindow>(probe.app.window(morvane::identity::kDesktopLabel));
  if (!window) return G_SOURCE_CONTINUE;
  morvane::test_support::evaluate_async(window->web_view(), kBlankDocumentProbe, [](auto result) {
    std::cout << "blank " << (result ? *result : std::string("{\"dropped\":true}")) << std::endl;
  });
  evaluate(
      window, kSettingsProbe,
      [&probe](const std::string& json) {
        std::cout << "settings " << json << std::endl;
        probe_framed(probe);
      },
      probe);
  return G_SOURCE_REMOVE;
}

}  // namespace

int main() {
  GtkDesktopApp app;
  Probe probe{app};
  g_timeout_add(1, attach, &probe);
  return morvane::app::run_desktop(app);
}
