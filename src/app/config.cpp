/*
 * Turns constants into the objects that start-up passes on: the window description, the policy
 * string, the grants and the updater settings. platform_config gathers the window and the policy
 * into one value, while the grants and updater settings are asked for separately. Only the list of
 * grants is built once and shared; the others are made again on each call. The window's navigation
 * rules run later, as callbacks that receive the app they act on.
 */
#include "app/config.hpp"

#include <memory>
#include <span>

#include "controls/messages.hpp"
#include "identity/identity.hpp"
#include "identity/version.hpp"
#include "workspace/navigation.hpp"

namespace morvane::app {

using identity::kDesktopLabel;
using identity::kWorkspaceLabel;

namespace {

// What each page may call, by name. Nothing is granted by omission.
constexpr std::array<std::string_view, 8> kDesktopControls{
    "check_updates", "desktop_status",      "install_update",    "open_workspace",
    "quit_app",      "reconnect_workspace", "set_notifications", "set_startup"};
constexpr std::array<std::string_view, 1> kWorkspaceCommands{"sync_reminders"};

// Keeps the order of the names and leaves the permission's spelling to controls::allow_permission,
// so the lists above hold bare command names.
std::vector<std::string> allow_permissions(std::span<const std::string_view> commands) {
  std::vector<std::string> permissions;
  for (const auto command : commands) permissions.push_back(controls::allow_permission(command));
  return permissions;
}

}  // namespace

// The separator goes before every directive but the first, so none trails: the text begins
// "default-src 'self'; script-src 'self'".
std::string content_security_policy() {
  std::string policy;
  for (const auto& directive : kContentSecurityPolicy) {
    if (!policy.empty()) policy += "; ";
    policy += directive.name;
    policy += ' ';
    policy += directive.sources;
  }
  return policy;
}

// Built on the first call and kept until the process ends, so callers may hold the reference.
const std::vector<controls::Capability>& capabilities() {
  static const std::vector<controls::Capability> all = [] {
    controls::Capability desktop{std::string(kDesktopLabel), std::string(kDesktopLabel),
                                 controls::PageContext::kLocal, "",
                                 allow_permissions(kDesktopControls)};
    // Only the local page gets the core set; the workspace page is left with its single command.
    desktop.permissions.emplace_back(kCoreDefaultPermissions);
    controls::Capability workspace{
        std::string(kWorkspaceLabel), std::string(kWorkspaceLabel), controls::PageContext::kRemote,
        std::string(identity::kWorkspaceOrigin) + "/*", allow_permissions(kWorkspaceCommands)};
    return std::vector<controls::Capability>{std::move(desktop), std::move(workspace)};
  }();
  return all;
}

platform::WindowSpec desktop_window_spec() {
  platform::WindowSpec spec;
  spec.label = kDesktopLabel;
  spec.content = {platform::ContentKind::kPackaged, "index.html"};
  spec.title = std::string(identity::kProgramName);
  // The page's confirmations are the program's questions, not a web page's.
  spec.script_dialog_title = std::string(identity::kProgramName);
  spec.width = 780;
  spec.height = 640;
  spec.min_width = 650;
  spec.min_height = 560;
  // The settings window shows its own page and nothing else: a link or script that would take it
  // elsewhere leaves it where it is, handing a link the desktop may open to the desktop.
  auto bound = std::make_shared<workspace::HandOffBound>();
  // Local pages pass before the hand-off is considered; for any other URL the answer is what
  // carry_out returns. Both this callback and on_new_window capture the same bound, so they share
  // one state, and the shared pointer keeps it alive after this function has returned.
  spec.allow_navigation = [bound](platform::App& app, const platform::NavigationRequest& request) {
    if (controls::is_local_page_url(request.url, app.asset_origin())) return true;
    return workspace::carry_out(app, *bound, request, workspace::outside_link(request.url));
  };
  // The same test as above without the hand-off, so asking it has no side effect.
  spec.loads = [](platform::App& app, std::string_view url) {
    return controls::is_local_page_url(url, app.asset_origin());
  };
  spec.on_new_window = [bound](platform::App& app, const platform::NavigationRequest& request) {
    (void)workspace::carry_out(app, *bound, request, workspace::outside_link(request.url));
  };
  spec.accept_drops = false;
  return spec;
}

updates::UpdaterSettings updater_settings() {
  return updates::read_updater_settings(identity::build::kUpdatePublicKey, kInstallMode);
}

// Designated initializers must follow the order in which PlatformConfig declares its fields, so a
// new one has to go in its declared place.
platform::PlatformConfig platform_config() {
  return {.product_name = std::string(identity::kProductName),
          .identifier = std::string(identity::kIdentifier),
          .version = std::string(identity::kVersion),
          .desktop_window = desktop_window_spec(),
          .content_security_policy = content_security_policy(),
          .bridge_unavailable = std::string(controls::kBridgeUnavailable),
          .keep_cookies = true};
}

}  // namespace morvane::app
