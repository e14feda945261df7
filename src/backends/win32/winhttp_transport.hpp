// The updater's HTTPS transport on Windows: WinHTTP, with the system's certificate checks. It
// follows no redirect and keeps no cache.
#pragma once

#include <mutex>
#include <vector>

#include "platform/updater_transport.hpp"

namespace morvane::backends::win32 {

class WinHttpTransport final : public platform::UpdaterTransport {
 protected:
  [[nodiscard]] std::expected<void, platform::Error> carry_out(
      const platform::HttpRequest& request, platform::HttpExchange& exchange) override;
  // WinHTTP's blocking calls report nothing while they wait: closing the request's handle is what
  // ends one at once on Windows. (Wine's WinHTTP goes on waiting, for the next byte or its own
  // time-out; the end of the program bounds that wait.)
  void interrupt() override;

 private:
  friend class InFlight;
  std::mutex in_flight_mutex_;
  std::vector<void*> in_flight_;  // the requests' handles (HINTERNET), closed by interrupt()
};

}  // namespace morvane::backends::win32
