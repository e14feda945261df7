// The updater's settings, read once at start-up from the build's configuration into the core's
// own value (managed state), where the check and the installation find them.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "updates/minisign.hpp"

namespace morvane::updates {

struct UpdaterSettings {
  // A key that does not read fails every pass with "Updater unavailable", as an updater that
  // cannot be created would.
  std::expected<MinisignPublicKey, SignatureError> public_key;
  // passive, quiet or basicUi; installer_arguments refuses any other.
  std::string install_mode;
};

[[nodiscard]] inline UpdaterSettings read_updater_settings(std::string_view public_key_b64,
                                                           std::string_view install_mode) {
  return {parse_public_key_base64(public_key_b64), std::string(install_mode)};
}

}  // namespace morvane::updates
