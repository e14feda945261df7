#include "controls/origin_gate.hpp"

#include "controls/admission.hpp"
#include "identity/identity.hpp"
#include "platform/app.hpp"

namespace morvane::controls {

std::expected<void, std::string> require_local_origin(platform::App& app,
                                                      platform::Window& caller) {
  if (caller.label() != identity::kDesktopLabel) {
    return std::unexpected(std::string(kDesktopControlsLocalOnly));
  }
  const auto url = caller.current_url();
  if (!url) return std::unexpected(std::string(kWindowUnavailable));
  if (!is_local_page_url(*url, app.asset_origin())) {
    return std::unexpected(std::string(kUntrustedDesktopOrigin));
  }
  return {};
}

}  // namespace morvane::controls
