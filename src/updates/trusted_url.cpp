#include "updates/trusted_url.hpp"

#include <algorithm>
#include <array>

#include "base/url/url.hpp"

namespace morvane::updates {
namespace {

char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Characters the parser would rewrite or drop, and escapes a server might decode into a path
// separator or a dot segment after the path was judged.
bool holds_ambiguous_text(std::string_view url) {
  if (url.find_first_of("\\\t\n\r") != std::string_view::npos) return true;
  constexpr std::array<std::string_view, 3> kEscapes{"%2e", "%2f", "%5c"};
  for (std::size_t at = url.find('%'); at != std::string_view::npos; at = url.find('%', at + 1)) {
    if (url.size() - at < 3) break;
    const std::array<char, 3> escape{'%', ascii_lower(url[at + 1]), ascii_lower(url[at + 2])};
    const std::string_view seen(escape.data(), escape.size());
    if (std::ranges::find(kEscapes, seen) != kEscapes.end()) return true;
  }
  return false;
}

}  // namespace

std::optional<std::string> trusted_download_location(std::string_view url,
                                                     std::string_view workspace_origin,
                                                     std::string_view suffix) {
  if (holds_ambiguous_text(url)) return std::nullopt;
  const auto parsed = base::url::parse(url);
  if (!parsed) return std::nullopt;
  // An opaque origin serialises as "null", which no workspace origin is; say so anyway rather
  // than depend on the caller's text.
  const std::string origin = parsed->origin();
  if (origin == "null" || origin != workspace_origin) return std::nullopt;
  if (!parsed->username.empty() || !parsed->password.empty()) return std::nullopt;
  if (parsed->query.has_value() || parsed->fragment.has_value()) return std::nullopt;
  if (parsed->opaque_path) return std::nullopt;
  const std::string_view path = parsed->path;
  // The prefix ends in "/" and no suffix holds one, so they cannot overlap: a shorter path would
  // pass both tests only by sharing characters.
  if (path.size() < kTrustedInstallerPrefix.size() + suffix.size()) return std::nullopt;
  if (!path.starts_with(kTrustedInstallerPrefix) || !path.ends_with(suffix)) return std::nullopt;
  return parsed->href();
}

bool is_trusted_download_url(std::string_view url, std::string_view workspace_origin,
                             std::string_view suffix) {
  return trusted_download_location(url, workspace_origin, suffix).has_value();
}

}  // namespace morvane::updates
