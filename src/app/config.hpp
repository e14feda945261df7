// Everything fixed at build time, in one place: identity, the configured window, the local page's
// content security policy and packaged files, the commands with their permissions, the
// capabilities that admit calls, and the updater settings.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/build_config.hpp"
#include "platform/app.hpp"
#include "platform/bridge.hpp"

namespace morvane::app {

inline constexpr std::string_view kProductName = "Morvane";
inline constexpr std::string_view kVersion = build::kVersion;
inline constexpr std::string_view kIdentifier = "app.morvane.desktop";
inline constexpr std::string_view kWorkspaceOrigin = build::kWorkspaceOrigin;

inline constexpr std::string_view kDesktopLabel = "desktop";
inline constexpr std::string_view kWorkspaceLabel = "workspace";

struct CspDirective {
  std::string_view name;
  std::string_view sources;
};

// The local page's policy, directive by directive, in the order it is written.
inline constexpr std::array<CspDirective, 8> kContentSecurityPolicy{{
    {"default-src", "'self'"},
    {"script-src", "'self'"},
    {"style-src", "'self'"},
    {"img-src", "'self' data:"},
    {"connect-src", "ipc: http://ipc.localhost"},
    {"object-src", "'none'"},
    {"frame-src", "'none'"},
    {"base-uri", "'none'"},
}};

inline constexpr std::array<std::string_view, 4> kPackagedFiles{"/index.html", "/app.js",
                                                                "/styles.css", "/icon.png"};

// Every command a page may name, in table order.
inline constexpr std::array<std::string_view, 9> kCommandNames{
    "check_updates",       "desktop_status",    "install_update", "open_workspace", "quit_app",
    "reconnect_workspace", "set_notifications", "set_startup",    "sync_reminders"};

[[nodiscard]] std::string content_security_policy();
[[nodiscard]] std::string allow_permission(std::string_view command);
[[nodiscard]] std::string deny_permission(std::string_view command);

enum class PageContext {
  kLocal,   // the packaged page under the program's own local origin
  kRemote,  // a remote page whose URL matches `url_pattern`
};

struct Capability {
  std::string identifier;
  std::string window_label;
  PageContext context = PageContext::kLocal;
  std::string url_pattern;  // for kRemote: a prefix followed by "*"
  std::vector<std::string> permissions;
};

// The platform's default core set; none of the program's commands is in it.
inline constexpr std::string_view kCoreDefaultPermissions = "core:default";

[[nodiscard]] const std::vector<Capability>& capabilities();

// Whether some capability lets the page at `page_url` in the window `window_label` call
// `command`. Refused calls never reach a handler.
[[nodiscard]] bool admits(std::string_view command, std::string_view window_label,
                          std::string_view page_url, const platform::AssetOrigin& assets);

// Whether `url` is the packaged local page: the packaged-asset scheme under any host, or plain
// http under exactly the packaged-asset host (any port).
[[nodiscard]] bool is_local_page_url(std::string_view url, const platform::AssetOrigin& assets);

inline constexpr std::string_view kInstallMode = "passive";

[[nodiscard]] platform::WindowSpec desktop_window_spec();
[[nodiscard]] platform::UpdaterSettings updater_settings();
[[nodiscard]] platform::PlatformConfig platform_config();

}  // namespace morvane::app
