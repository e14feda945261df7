// What start-up decides and hands to the platform and the dispatcher: the configured window, the
// local page's content security policy and packaged files, the capabilities that admit calls,
// and the updater settings.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "controls/admission.hpp"
#include "platform/app.hpp"
#include "updates/settings.hpp"

namespace morvane::app {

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

[[nodiscard]] std::string content_security_policy();

// The platform's default core set; none of the program's commands is in it.
inline constexpr std::string_view kCoreDefaultPermissions = "core:default";

// The two capabilities, in order: `desktop` (the local page in the `desktop` window: the desktop
// controls and the core set) and `workspace` (the workspace origin in the `workspace` window: the
// reminder push only). Each grant names its command: a new command is callable from no page
// until its row in the command table and one of these say so.
[[nodiscard]] const std::vector<controls::Capability>& capabilities();

inline constexpr std::string_view kInstallMode = "passive";

[[nodiscard]] platform::WindowSpec desktop_window_spec();
[[nodiscard]] updates::UpdaterSettings updater_settings();
[[nodiscard]] platform::PlatformConfig platform_config();

}  // namespace morvane::app
