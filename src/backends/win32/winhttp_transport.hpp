// The updater's HTTPS transport on Windows: WinHTTP, with the system's certificate checks, the
// certificate's revocation among them, through the proxy the user's settings name. It follows no
// redirect and keeps no cache.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/updater_transport.hpp"

namespace morvane::backends::win32 {

// How a session finds its proxy.
enum class ProxyMode {
  // WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY (Windows 8.1 and later): the user's proxy settings, their
  // configuration script (PAC) and its discovery (WPAD), as the system's own programs use them.
  kAutomatic,
  // WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, where the system does not know the first: the machine's
  // WinHTTP setting (netsh winhttp) alone.
  kMachineSetting,
};

// Whether an exchange that failed with WinHTTP's `error`, the system having reported the secure
// failure's `flags` (none on Wine), failed only because the certificate's revocation could not be
// learnt: no revocation server answered, or the certificate names none. Such an exchange is tried
// once more without the check and taken on the rest of the chain's checks, as browsers take it:
// a network that blocks the revocation servers would otherwise keep every update away. A revoked
// certificate, or one with any other fault, is refused.
[[nodiscard]] bool revocation_unknown_only(std::uint32_t error, std::optional<std::uint32_t> flags);

class WinHttpTransport final : public platform::UpdaterTransport {
 public:
  // What every exchange's session uses on this system. Threads (both): any.
  [[nodiscard]] static std::expected<ProxyMode, platform::Error> proxy_mode();
  // Whether this system checks a certificate's revocation for an exchange. Where it does, an
  // answer from a server whose certificate is revoked, or whose revocation cannot be learnt, is
  // refused: the check fails closed.
  [[nodiscard]] static std::expected<bool, platform::Error> checks_revocation();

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
