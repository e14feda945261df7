#include "backends/gtk/gtk_app.hpp"

#include "backends/gtk/asset_scheme.hpp"
#include "backends/gtk/executable_path.hpp"
#include "backends/gtk/extension_folder.hpp"
#include "backends/gtk/gl_renderer.hpp"
#include "backends/gtk/gobject_ptr.hpp"
#include "backends/gtk/ui_thread.hpp"
#include "backends/gtk/web_shell.hpp"

namespace morvane::backends::gtk {

GtkDesktopApp::GtkDesktopApp()
    : AppBase(posix::current_launch().args, loop_, instance_,
              std::string(kAssetScheme) + "://" + std::string(kAssetLoadHost) + "/"),
      prompt_([this](std::string_view label) -> GtkWindow* {
        const auto found = window_as<WebWindow>(label);
        return found ? found->gtk_window() : nullptr;
      }),
      assets_{{{std::string(kAssetScheme), std::nullopt}}} {
  claim_ui_thread();
}

// A probe still running when the process ends would meet the GL driver's exit-time destructors
// (libLLVM's among them) on its way and could hang there.
GtkDesktopApp::~GtkDesktopApp() {
  finish_rendering_path_probe();
}

std::expected<std::shared_ptr<platform::Window>, platform::Error> GtkDesktopApp::make_window_impl(
    const platform::WindowSpec& spec, const std::string& url, platform::WindowHooks hooks) {
  if (application_ == nullptr) return std::unexpected(platform::Error{"application not running"});
  // Spelling is the web context's, so every window has it once one asks.
  if (spec.spell_checking && !spelling_on_) {
    check_spelling(webkit_web_context_get_default());
    spelling_on_ = true;
  }
  return std::make_shared<WebWindow>(application_.get(), *this, spec, url, std::move(hooks));
}

void GtkDesktopApp::configure_launch_at_startup_impl(platform::LaunchAtStartupSettings settings) {
  autostart_.configure(std::move(settings));
}

void GtkDesktopApp::on_startup() {
  // Only the primary instance gets here; a second launch hands over before any of this.
  // The desktop entry is named after the application's id, as the package installs it.
  notifier_.initialise(config().product_name, config().identifier);
  shortcut_.initialise([this](std::string_view shortcut, platform::ShortcutState state) {
    shortcut_pressed(shortcut, state);
  });
  WebKitWebContext* context = webkit_web_context_get_default();
  const auto extensions = extension_folder(executable_path(), built_extension_layout());
  webkit_web_context_set_web_extensions_directory(context, extensions.c_str());
  register_asset_scheme(context, config().content_security_policy);
  if (config().keep_cookies) keep_cookies(context);
  // The program lives in the tray: no window being open is no reason to stop.
  g_application_hold(G_APPLICATION(application_.get()));
}

void GtkDesktopApp::on_activate() {
  // Only a launch that bypassed the guard gets here twice, over the bus; it says nothing of itself.
  if (std::exchange(activated_, true)) return second_launch({}, {});
  start_program();
}

std::expected<void, platform::Error> GtkDesktopApp::open_toolkit_impl(
    const platform::PlatformConfig& config) {
  // Launchers group windows with the desktop entry whose StartupWMClass is the windows' class.
  // GTK names both halves of that class after the program name, but capitalises the class half
  // while it opens the display, so that half is set again once it has.
  g_set_prgname(config.identifier.c_str());
  if (!gtk_init_check(nullptr, nullptr)) {
    return std::unexpected(platform::Error{"cannot open display"});
  }
  gdk_set_program_class(config.identifier.c_str());
  instance_.set_identifier(config.identifier);
  return {};
}

std::expected<void, platform::Error> GtkDesktopApp::start_services_impl() {
  // Asked now, once this launch is the one that runs, the display's renderer is known by the time
  // the first web view is made.
  start_rendering_path_probe();
  paths_ = std::make_unique<XdgPaths>(config().identifier);
  tray_ = std::make_unique<IndicatorTray>(config().identifier);

  application_.reset(gtk_application_new(config().identifier.c_str(), G_APPLICATION_DEFAULT_FLAGS));
  g_signal_connect(application_.get(), "startup", G_CALLBACK(+[](GApplication*, gpointer self) {
                     from_c([self] { static_cast<GtkDesktopApp*>(self)->on_startup(); });
                   }),
                   this);
  g_signal_connect(application_.get(), "activate", G_CALLBACK(+[](GApplication*, gpointer self) {
                     from_c([self] { static_cast<GtkDesktopApp*>(self)->on_activate(); });
                   }),
                   this);
  GError* error = nullptr;
  if (!g_application_register(G_APPLICATION(application_.get()), nullptr, &error)) {
    platform::Error failure{error != nullptr ? error->message : "application not registered"};
    g_clear_error(&error);
    return std::unexpected(failure);
  }
  loop_.serve_application(G_APPLICATION(application_.get()));
  return {};
}

}  // namespace morvane::backends::gtk
