#include "updates/trusted_url.hpp"

#include "base/url/url.hpp"

namespace morvane::updates {

bool is_trusted_download_url(std::string_view url, std::string_view workspace_origin) {
  const auto parsed = url::parse(url);
  if (!parsed) return false;
  // An opaque origin serialises as "null", which no workspace origin is; say so anyway rather
  // than depend on the caller's text.
  const std::string origin = parsed->origin();
  if (origin == "null" || origin != workspace_origin) return false;
  if (!parsed->username.empty() || !parsed->password.empty()) return false;
  if (parsed->query.has_value() || parsed->fragment.has_value()) return false;
  if (parsed->opaque_path) return false;
  const std::string_view path = parsed->path;
  // The prefix ends in "/" and the suffix holds none, so they cannot overlap: a shorter path
  // would pass both tests only by sharing characters.
  if (path.size() < kTrustedInstallerPrefix.size() + kTrustedInstallerSuffix.size()) return false;
  return path.starts_with(kTrustedInstallerPrefix) && path.ends_with(kTrustedInstallerSuffix);
}

}  // namespace morvane::updates
