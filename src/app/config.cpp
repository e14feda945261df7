#include "app/config.hpp"

#include <algorithm>

#include "platform/url/url.hpp"

namespace morvane::app {
namespace {

std::string permission(std::string_view prefix, std::string_view command) {
  std::string name(prefix);
  for (char c : command) name.push_back(c == '_' ? '-' : c);
  return name;
}

bool context_matches(const Capability& capability, std::string_view page_url,
                     const platform::AssetOrigin& assets) {
  if (capability.context == PageContext::kLocal) return is_local_page_url(page_url, assets);
  // Patterns are compared against the parsed URL's href, so credentials, a port or a look-alike
  // host in the raw text can never slip past the prefix.
  const auto parsed = url::parse(page_url);
  if (!parsed) return false;
  std::string_view prefix = capability.url_pattern;
  if (!prefix.ends_with('*')) return parsed->href() == prefix;
  prefix.remove_suffix(1);
  return parsed->href().starts_with(prefix);
}

}  // namespace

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

std::string allow_permission(std::string_view command) {
  return permission("allow-", command);
}
std::string deny_permission(std::string_view command) {
  return permission("deny-", command);
}

const std::vector<Capability>& capabilities() {
  static const std::vector<Capability> all = [] {
    Capability desktop{
        std::string(kDesktopLabel), std::string(kDesktopLabel), PageContext::kLocal, "", {}};
    for (auto command : kCommandNames) {
      if (command != "sync_reminders") desktop.permissions.push_back(allow_permission(command));
    }
    desktop.permissions.emplace_back(kCoreDefaultPermissions);
    Capability workspace{std::string(kWorkspaceLabel),
                         std::string(kWorkspaceLabel),
                         PageContext::kRemote,
                         std::string(kWorkspaceOrigin) + "/*",
                         {allow_permission("sync_reminders")}};
    return std::vector<Capability>{std::move(desktop), std::move(workspace)};
  }();
  return all;
}

bool admits(std::string_view command, std::string_view window_label, std::string_view page_url,
            const platform::AssetOrigin& assets) {
  const auto wanted = allow_permission(command);
  return std::ranges::any_of(capabilities(), [&](const Capability& capability) {
    return capability.window_label == window_label &&
           std::ranges::find(capability.permissions, wanted) != capability.permissions.end() &&
           context_matches(capability, page_url, assets);
  });
}

bool is_local_page_url(std::string_view url, const platform::AssetOrigin& assets) {
  const auto parsed = url::parse(url);
  if (!parsed) return false;
  if (parsed->scheme == assets.scheme) return true;
  return parsed->scheme == "http" && parsed->host == assets.host;
}

platform::WindowSpec desktop_window_spec() {
  platform::WindowSpec spec;
  spec.label = kDesktopLabel;
  spec.content = {platform::ContentKind::kPackaged, "index.html"};
  spec.title = "Morvane Desktop";
  spec.width = 780;
  spec.height = 640;
  spec.min_width = 650;
  spec.min_height = 560;
  return spec;
}

platform::UpdaterSettings updater_settings() {
  return {std::string(build::kUpdatePublicKey), std::string(kInstallMode)};
}

platform::PlatformConfig platform_config() {
  return {std::string(kProductName), std::string(kIdentifier), std::string(kVersion),
          desktop_window_spec(), content_security_policy()};
}

}  // namespace morvane::app
