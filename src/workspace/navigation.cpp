#include "workspace/navigation.hpp"

#include <algorithm>

namespace morvane::workspace {
namespace {

constexpr std::size_t kMaxTelPath = 40;
constexpr std::size_t kMaxMailtoPath = 254;

bool is_ascii_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_ascii_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// True for empty text: the tel branch tests for that itself, and the mailto branch does so by
// requiring an '@'.
bool all_of(std::string_view text, std::string_view extra, bool letters) {
  return std::ranges::all_of(text, [&](char c) {
    return is_ascii_digit(c) || (letters && is_ascii_letter(c)) ||
           extra.find(c) != std::string_view::npos;
  });
}

}  // namespace

bool is_external_link(const base::url::Url& url) {
  if (url.scheme == "https") return url.username.empty() && url.password.empty();
  // A query or fragment, even an empty one, carries more than a number or an address; it is
  // refused rather than handed to a dialler or mail program to interpret.
  const bool bare = !url.query && !url.fragment;
  if (url.scheme == "tel") {
    return bare && !url.path.empty() && url.path.size() <= kMaxTelPath &&
           all_of(url.path, "+-(). ", /*letters=*/false);
  }
  if (url.scheme == "mailto") {
    return bare && url.path.size() <= kMaxMailtoPath && url.path.find('@') != std::string::npos &&
           all_of(url.path, "@._+-", /*letters=*/true);
  }
  return false;
}

Verdict outside_link(std::string_view url) {
  const auto parsed = base::url::parse(url);
  return parsed && is_external_link(*parsed) ? Verdict::kExternal : Verdict::kDrop;
}

Verdict workspace_navigation(std::string_view url, std::string_view workspace_origin) {
  const auto parsed = base::url::parse(url);
  if (!parsed) return Verdict::kDrop;
  if (parsed->origin() == workspace_origin && parsed->username.empty() &&
      parsed->password.empty()) {
    return Verdict::kLoad;
  }
  // A workspace URL with credentials also lands here and is dropped, as is_external_link refuses
  // credentials on https and any http URL.
  return is_external_link(*parsed) ? Verdict::kExternal : Verdict::kDrop;
}

bool is_clear_text(const base::url::Url& url) {
  return std::ranges::find(kClearTextSchemes, url.scheme) != kClearTextSchemes.end();
}

bool frame_navigation(std::string_view url) {
  const auto parsed = base::url::parse(url);
  return parsed && !is_clear_text(*parsed);
}

bool carry_out(platform::App& app, HandOffBound& bound, const platform::NavigationRequest& request,
               Verdict verdict) {
  // admit runs only for an external verdict, so loads and drops neither use up a gesture nor start
  // the gap.
  if (verdict == Verdict::kExternal && bound.admit(request, app.clock().now())) {
    // The desktop gets the URL as it was judged, in its parsed form.
    if (const auto parsed = base::url::parse(request.url)) {
      (void)app.shell_opener().open(parsed->href());
    }
  }
  return verdict == Verdict::kLoad;
}

}  // namespace morvane::workspace
