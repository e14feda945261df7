// The commands' own caller tests, the second of the two layers in front of every command body.
// Each judges the caller record the bridge delivered, never anything the window says afterwards,
// and holds even where the capabilities were written too widely.
#pragma once

#include <expected>
#include <string>

#include "platform/bridge.hpp"

namespace morvane::controls {

using CallerVerdict = std::expected<void, std::string>;

// In front of every desktop control: the caller must be the `desktop` window showing the
// packaged local page. The label is tested before the URL, so a foreign window learns nothing of
// its page.
[[nodiscard]] CallerVerdict require_local_origin(const platform::Caller& caller,
                                                 const platform::AssetOrigin& assets);

// In front of the reminder push: the caller must be the `workspace` window showing a page of the
// workspace origin.
[[nodiscard]] CallerVerdict require_workspace_source(const platform::Caller& caller);

}  // namespace morvane::controls
