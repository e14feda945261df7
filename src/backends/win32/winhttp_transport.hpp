// The updater's HTTPS transport on Windows: WinHTTP, with the system's certificate checks. It
// follows no redirect and keeps no cache.
#pragma once

#include "platform/updater_transport.hpp"

namespace morvane::backends::win32 {

class WinHttpTransport final : public platform::UpdaterTransport {
 protected:
  [[nodiscard]] std::expected<void, platform::Error> carry_out(
      const platform::HttpRequest& request, platform::HttpExchange& exchange) override;
};

}  // namespace morvane::backends::win32
