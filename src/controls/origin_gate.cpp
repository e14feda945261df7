/*
 * Judges a caller record by its window label, then the presence of a page address, then the
 * address itself, stopping at the first failure. An empty result is a pass; otherwise the result
 * carries the message the page is answered with.
 */
#include "controls/origin_gate.hpp"

#include "base/url/url.hpp"
#include "controls/admission.hpp"
#include "controls/messages.hpp"
#include "identity/identity.hpp"

namespace morvane::controls {
namespace {

CallerVerdict refuse(std::string_view message) {
  return std::unexpected(std::string(message));
}

}  // namespace

CallerVerdict require_local_origin(const platform::Caller& caller,
                                   const platform::AssetOrigin& assets) {
  if (caller.window_label != identity::kDesktopLabel) return refuse(kDesktopControlsLocalOnly);
  if (!caller.document_url) return refuse(kWindowUnavailable);
  if (!is_local_page_url(*caller.document_url, assets)) return refuse(kUntrustedDesktopOrigin);
  return {};
}

CallerVerdict require_workspace_source(const platform::Caller& caller) {
  if (caller.window_label != identity::kWorkspaceLabel) return refuse(kUntrustedReminderSource);
  if (!caller.document_url) return refuse(kWindowUnavailable);
  const auto page = base::url::parse(*caller.document_url);
  // An unparsable address is answered like a foreign origin or a wrong window. Paths are not
  // compared, so any page of the origin passes.
  if (!page || page->origin() != identity::kWorkspaceOrigin) {
    return refuse(kUntrustedReminderSource);
  }
  return {};
}

}  // namespace morvane::controls
