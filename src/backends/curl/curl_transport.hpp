// The updater's HTTPS transport over libcurl: the system trust store, certificate checks on. Not
// tied to any toolkit, so every backend may use it.
#pragma once

#include "platform/updater_transport.hpp"

namespace morvane::backends::curl {

class Transport final : public platform::UpdaterTransport {
 protected:
  [[nodiscard]] std::expected<void, platform::Error> carry_out(
      const platform::HttpRequest& request, platform::HttpExchange& exchange) override;
};

}  // namespace morvane::backends::curl
