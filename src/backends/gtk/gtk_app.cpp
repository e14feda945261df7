#include "backends/gtk/gtk_app.hpp"

#include <sodium.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "backends/gtk/asset_scheme.hpp"
#include "backends/gtk/bridge_messages.hpp"
#include "backends/gtk/bridge_protocol.hpp"
#include "backends/gtk/executable_path.hpp"
#include "backends/gtk/extension_folder.hpp"
#include "backends/gtk/gobject_ptr.hpp"
#include "backends/gtk/ui_thread.hpp"
#include "backends/gtk/web_shell.hpp"

namespace morvane::backends::gtk {
namespace {

// How long a launch waits for the running instance to take it. Taking one is a matter of
// milliseconds; this only bounds the wait for an instance that is still binding its socket, or
// that has stopped answering.
constexpr auto kHandOverPatience = std::chrono::seconds(30);

}  // namespace

GtkDesktopApp::GtkDesktopApp()
    : prompt_([this](std::string_view label) -> GtkWindow* {
        std::lock_guard lock(windows_mutex_);
        const auto found = windows_.find(label);
        return found == windows_.end() ? nullptr : found->second->gtk_window();
      }),
      assets_{{{std::string(kAssetScheme), std::nullopt}}} {
  claim_ui_thread();
}

GtkDesktopApp::~GtkDesktopApp() = default;

std::shared_ptr<platform::Window> GtkDesktopApp::window(std::string_view label) {
  std::lock_guard lock(windows_mutex_);
  const auto found = windows_.find(label);
  return found == windows_.end() ? nullptr : found->second;
}

std::expected<std::shared_ptr<platform::Window>, platform::Error> GtkDesktopApp::build_window(
    const platform::WindowSpec& spec) {
  return run_on_ui([&]() -> std::expected<std::shared_ptr<platform::Window>, platform::Error> {
    if (application_ == nullptr) return std::unexpected(platform::Error{"application not running"});
    if (window(spec.label))
      return std::unexpected(platform::Error{"a window with this label exists"});
    return create_window(spec);
  });
}

std::string GtkDesktopApp::page_url(const platform::WindowContent& content) const {
  if (content.kind == platform::ContentKind::kRemote) return content.location;
  return std::string(kAssetScheme) + "://" + std::string(kAssetLoadHost) + "/" + content.location;
}

std::shared_ptr<WebWindow> GtkDesktopApp::create_window(const platform::WindowSpec& spec) {
  // Spelling is the web context's, so every window has it once one asks.
  if (spec.spell_checking && !spelling_on_) {
    check_spelling(webkit_web_context_get_default());
    spelling_on_ = true;
  }
  WebWindow::Hooks hooks{[this](WebWindow& closing) { return handle_close(closing); },
                         [this](WebWindow& caller, WebKitUserMessage* message) {
                           handle_bridge_message(caller, message);
                         }};
  auto created = std::make_shared<WebWindow>(application_.get(), *this, spec,
                                             page_url(spec.content), std::move(hooks));
  std::lock_guard lock(windows_mutex_);
  windows_[spec.label] = created;
  return created;
}

bool GtkDesktopApp::handle_close(WebWindow& closing) {
  platform::WindowEvent event(platform::WindowEventKind::kCloseRequested);
  if (window_listener_) window_listener_(*this, closing, event);
  return event.vetoed();
}

void GtkDesktopApp::handle_bridge_message(WebWindow& caller, WebKitUserMessage* message) {
  std::shared_ptr<WebKitUserMessage> held(WEBKIT_USER_MESSAGE(g_object_ref(message)),
                                          GObjectUnref{});
  if (!command_handler_) {
    return send_reply(message, std::unexpected(std::string(bridge::kBridgeUnavailable)));
  }
  // A message that is not a call still goes to the dispatcher, with a caller record that vouches
  // for nothing, so that the core alone decides what the page is told.
  auto call = decode_invoke(message, caller.label());
  if (!call) {
    call.emplace();
    call->caller.window_label = caller.label();
  }
  call->respond = [held](platform::Reply reply) {
    if (on_ui_thread()) return send_reply(held.get(), reply);
    post_to_ui([held, reply = std::move(reply)] { send_reply(held.get(), reply); });
  };
  command_handler_(*this, std::move(*call));
}

void GtkDesktopApp::exit(int status) {
  exit_status_ = status;
  post_to_ui([this] { g_application_quit(G_APPLICATION(application_.get())); });
}

void GtkDesktopApp::cleanup_before_exit() {
  // The installer may start the new version before this process is gone; it must become the
  // running instance rather than hand itself over to this one.
  instance_guard_.release();
}

void GtkDesktopApp::end_process(int status) {
  std::cout.flush();
  std::cerr.flush();
  // Not exit(): nothing of the program may run after this, and other threads are still working.
  std::_Exit(status);
}

void GtkDesktopApp::register_single_instance(platform::SecondInstanceHandler handler) {
  second_instance_ = std::move(handler);
}
void GtkDesktopApp::register_launch_at_startup(platform::LaunchAtStartupSettings settings) {
  autostart_.configure(std::move(settings));
}
void GtkDesktopApp::register_notifications() {}
void GtkDesktopApp::register_shell_opener() {}
void GtkDesktopApp::register_updater() {}
void GtkDesktopApp::register_global_shortcut(platform::ShortcutHandler handler) {
  shortcut_handler_ = std::move(handler);
}
void GtkDesktopApp::register_command_handler(platform::CommandHandler handler) {
  command_handler_ = std::move(handler);
}
void GtkDesktopApp::register_window_event_listener(platform::WindowEventListener listener) {
  window_listener_ = std::move(listener);
}
void GtkDesktopApp::register_setup(platform::SetupHook hook) {
  setup_hook_ = std::move(hook);
}

void GtkDesktopApp::on_startup() {
  // Only the primary instance gets here; a second launch hands over before any of this.
  notifier_.initialise(config_->product_name);
  shortcut_.initialise([this](std::string_view shortcut, platform::ShortcutState state) {
    if (shortcut_handler_) shortcut_handler_(*this, shortcut, state);
  });
  WebKitWebContext* context = webkit_web_context_get_default();
  const auto extensions = extension_folder(executable_path(), built_extension_layout());
  webkit_web_context_set_web_extensions_directory(context, extensions.c_str());
  register_asset_scheme(context, config_->content_security_policy);
  if (config_->keep_cookies) keep_cookies(context);
  // The program lives in the tray: no window being open is no reason to stop.
  g_application_hold(G_APPLICATION(application_.get()));
}

void GtkDesktopApp::on_second_launch(const posix::Launch& launch) {
  assert_ui_thread();
  if (second_instance_) second_instance_(*this, launch.args, launch.cwd);
}

void GtkDesktopApp::on_activate() {
  // Only a launch that bypassed the guard gets here twice, over the bus; it says nothing of itself.
  if (activated_) return on_second_launch({});
  activated_ = true;
  create_window(config_->desktop_window);
  if (setup_hook_) {
    std::expected<void, platform::Error> ready = from_c(
        std::expected<void, platform::Error>(std::unexpected(platform::Error{"setup failed"})),
        [&] { return setup_hook_(*this); });
    if (!ready) {
      setup_error_ = ready.error();
      g_application_quit(G_APPLICATION(application_.get()));
    }
  }
}

std::expected<int, platform::Error> GtkDesktopApp::run(const platform::PlatformConfig& config) {
  config_ = config;
  if (sodium_init() < 0) return std::unexpected(platform::Error{"crypto library unavailable"});
  // Launchers group windows with the desktop entry whose StartupWMClass is the windows' class.
  // GTK names both halves of that class after the program name, but capitalises the class half
  // while it opens the display, so that half is set again once it has.
  g_set_prgname(config.identifier.c_str());
  if (!gtk_init_check(nullptr, nullptr))
    return std::unexpected(platform::Error{"cannot open display"});
  gdk_set_program_class(config.identifier.c_str());

  // Before anything is built: a later launch hands itself to the running instance and ends here.
  // This needs no session bus, so a session without one still gets exactly one instance. When the
  // running instance does not answer in time, this launch fails rather than start a second one.
  auto role = instance_guard_.claim(private_folder_candidates(config.identifier),
                                    posix::current_launch(), kHandOverPatience);
  if (!role) return std::unexpected(role.error());
  if (*role == posix::InstanceGuard::Role::kHandedOver) return 0;
  auto serving = instance_guard_.serve([this](posix::Launch launch) {
    post_to_ui([this, launch = std::move(launch)] { on_second_launch(launch); });
  });
  if (!serving) return std::unexpected(serving.error());

  paths_ = std::make_unique<XdgPaths>(config.identifier);
  tray_ = std::make_unique<IndicatorTray>(config.identifier);

  application_.reset(gtk_application_new(config.identifier.c_str(), G_APPLICATION_DEFAULT_FLAGS));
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
  // The program reads no command line of its own, so none is handed to GApplication either.
  const int status = g_application_run(G_APPLICATION(application_.get()), 0, nullptr);
  if (setup_error_) return std::unexpected(*setup_error_);
  return exit_status_.value_or(status);
}

}  // namespace morvane::backends::gtk
