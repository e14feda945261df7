#include "platform/common/unreachable_page.hpp"

#include <algorithm>

namespace morvane::platform::common {
namespace {

std::string escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

std::string fill_unreachable_page(std::string_view page, std::string_view reason,
                                  std::string_view retry_url) {
  const std::string reason_html = escaped(reason);
  const std::string retry_html = escaped(retry_url);
  std::string out;
  out.reserve(page.size() + reason_html.size() + retry_html.size());
  // One pass over the template, so that a filled-in value is never read as a slot itself.
  while (!page.empty()) {
    const auto reason_at = page.find(kReasonSlot);
    const auto retry_at = page.find(kRetrySlot);
    const auto at = std::min(reason_at, retry_at);
    if (at == std::string_view::npos) break;
    out += page.substr(0, at);
    const bool is_reason = at == reason_at;
    out += is_reason ? reason_html : retry_html;
    page.remove_prefix(at + (is_reason ? kReasonSlot : kRetrySlot).size());
  }
  out += page;
  return out;
}

}  // namespace morvane::platform::common
