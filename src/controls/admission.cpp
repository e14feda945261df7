/*
 * Decides whether a page's call is granted by looking for one capability that fits the window, the
 * permission name and the page address together. The address goes to the local page test or to a
 * URL pattern, depending on the capability's context. Nothing is kept between calls, and an
 * address that does not parse matches no capability.
 */
#include "controls/admission.hpp"

#include <algorithm>

#include "base/url/url.hpp"

namespace morvane::controls {
namespace {

// Only the command's underscores change, so two names that differ just in "_" and "-" share one
// permission.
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
  const auto parsed = base::url::parse(page_url);
  if (!parsed) return false;
  std::string_view prefix = capability.url_pattern;
  // The star counts only as the last character: without it the whole href must be equal. A lone
  // "*" leaves an empty prefix, which any parsed URL starts with.
  if (!prefix.ends_with('*')) return parsed->href() == prefix;
  prefix.remove_suffix(1);
  return parsed->href().starts_with(prefix);
}

}  // namespace

std::string allow_permission(std::string_view command) {
  return permission("allow-", command);
}
std::string deny_permission(std::string_view command) {
  return permission("deny-", command);
}

bool admits(const std::vector<Capability>& capabilities, std::string_view command,
            const platform::Caller& caller, const platform::AssetOrigin& assets) {
  // Must come first, since the test below dereferences the address.
  if (!caller.document_url) return false;
  const auto wanted = allow_permission(command);
  return std::ranges::any_of(capabilities, [&](const Capability& capability) {
    return capability.window_label == caller.window_label &&
           std::ranges::find(capability.permissions, wanted) != capability.permissions.end() &&
           context_matches(capability, *caller.document_url, assets);
  });
}

bool is_local_page_url(std::string_view url, const platform::AssetOrigin& assets) {
  const auto parsed = base::url::parse(url);
  if (!parsed) return false;
  // A form without a host matches on its scheme alone.
  return std::ranges::any_of(assets.forms, [&](const platform::LocalPageForm& form) {
    return parsed->scheme == form.scheme && (!form.host || parsed->host == *form.host);
  });
}

}  // namespace morvane::controls
