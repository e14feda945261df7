#include "backends/win32/winhttp_transport.hpp"

#include <windows.h>
// After windows.h.
#include <winhttp.h>

#include <algorithm>
#include <array>
#include <climits>
#include <memory>
#include <optional>

#include "backends/win32/win32_text.hpp"

namespace morvane::backends::win32 {

using platform::Error;
using platform::ErrorKind;

namespace {

struct InternetClose {
  void operator()(HINTERNET handle) const { WinHttpCloseHandle(handle); }
};
using Handle = std::unique_ptr<void, InternetClose>;

std::unexpected<Error> last_error(std::string_view what) {
  return std::unexpected(system_error(what, GetLastError()));
}

// WinHTTP bounds each wait on its own, never a whole exchange: before each wait it is given the
// exchange's next one. False when it could not be, or when no wait is left.
bool bound_next_wait(HINTERNET request, platform::HttpExchange& exchange) {
  if (exchange.expired()) return false;
  const auto wait = exchange.next_wait();
  // Zero is no bound to WinHTTP, so a bound is at least a millisecond.
  const int ms = wait ? static_cast<int>(std::clamp<long long>(wait->count(), 1, INT_MAX)) : 0;
  // The wait for the answer's headers has a bound of its own.
  DWORD response = static_cast<DWORD>(ms);
  return WinHttpSetTimeouts(request, ms, ms, ms, ms) != FALSE &&
         WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &response,
                          sizeof response) != FALSE;
}

struct Session {
  Handle handle;
  ProxyMode proxy = ProxyMode::kAutomatic;
};

std::expected<Session, Error> open_session() {
  if (Handle automatic{WinHttpOpen(L"Morvane", WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY,
                                   WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0)}) {
    return Session{std::move(automatic), ProxyMode::kAutomatic};
  }
  // A system before Windows 8.1 does not know the automatic mode, and says so.
  if (GetLastError() != ERROR_INVALID_PARAMETER) return last_error("no HTTP session");
  Handle machine{WinHttpOpen(L"Morvane", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                             WINHTTP_NO_PROXY_BYPASS, 0)};
  if (!machine) return last_error("no HTTP session");
  return Session{std::move(machine), ProxyMode::kMachineSetting};
}

// Asks for the certificate's revocation to be checked; false where the system cannot.
bool check_revocation(HINTERNET request) {
  DWORD feature = WINHTTP_ENABLE_SSL_REVOCATION;
  return WinHttpSetOption(request, WINHTTP_OPTION_ENABLE_FEATURE, &feature, sizeof feature) !=
         FALSE;
}

Handle open_request(HINTERNET connection, const std::wstring& path) {
  return Handle(WinHttpOpenRequest(connection, L"GET", path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                   WINHTTP_DEFAULT_ACCEPT_TYPES,
                                   WINHTTP_FLAG_SECURE | WINHTTP_FLAG_REFRESH));
}

// What the system said of the certificate when the secure channel failed; Wine says nothing.
struct SecureFailure {
  std::optional<DWORD> flags;
};

void CALLBACK on_status(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info, DWORD length) {
  if (status != WINHTTP_CALLBACK_STATUS_SECURE_FAILURE || context == 0 || info == nullptr ||
      length < sizeof(DWORD)) {
    return;
  }
  reinterpret_cast<SecureFailure*>(context)->flags = *static_cast<const DWORD*>(info);
}

}  // namespace

bool revocation_unknown_only(std::uint32_t error, std::optional<std::uint32_t> flags) {
  if (error == ERROR_WINHTTP_SECURE_CERT_REV_FAILED) return true;
  if (error != ERROR_WINHTTP_SECURE_FAILURE && error != ERROR_WINHTTP_SECURE_CHANNEL_ERROR) {
    return false;
  }
  return !flags || *flags == WINHTTP_CALLBACK_STATUS_FLAG_CERT_REV_FAILED;
}

std::expected<ProxyMode, Error> WinHttpTransport::proxy_mode() {
  auto session = open_session();
  if (!session) return std::unexpected(session.error());
  return session->proxy;
}

std::expected<bool, Error> WinHttpTransport::checks_revocation() {
  // Nothing is sent: a request handle connects only when it is sent.
  auto session = open_session();
  if (!session) return std::unexpected(session.error());
  const Handle connection(WinHttpConnect(session->handle.get(), L"localhost", 443, 0));
  if (!connection) return last_error("no connection");
  const Handle request = open_request(connection.get(), L"/");
  if (!request) return last_error("no request");
  return check_revocation(request.get());
}

// A request's handle while it is in flight: closed here, or by interrupt() if that came first, and
// never twice.
class InFlight {
 public:
  InFlight(WinHttpTransport& transport, HINTERNET handle) : transport_(transport), handle_(handle) {
    std::lock_guard lock(transport_.in_flight_mutex_);
    transport_.in_flight_.push_back(handle_);
  }
  ~InFlight() {
    std::lock_guard lock(transport_.in_flight_mutex_);
    auto& open = transport_.in_flight_;
    if (const auto found = std::ranges::find(open, handle_); found != open.end()) {
      open.erase(found);
      WinHttpCloseHandle(handle_);
    }
  }
  InFlight(const InFlight&) = delete;
  InFlight& operator=(const InFlight&) = delete;
  [[nodiscard]] HINTERNET get() const { return handle_; }

 private:
  WinHttpTransport& transport_;
  HINTERNET handle_;
};

void WinHttpTransport::interrupt() {
  std::lock_guard lock(in_flight_mutex_);
  for (void* handle : in_flight_) WinHttpCloseHandle(handle);
  in_flight_.clear();
}

std::expected<void, Error> WinHttpTransport::carry_out(const platform::HttpRequest& request,
                                                       platform::HttpExchange& exchange) {
  const std::wstring url = widen(request.url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts)) {
    return last_error("not a URL");
  }
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
  path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (path.empty()) path = L"/";

  auto session = open_session();
  if (!session) return std::unexpected(session.error());
  const Handle connection(WinHttpConnect(session->handle.get(), host.c_str(), parts.nPort, 0));
  if (!connection) return last_error("no connection");
  const std::wstring accept = L"Accept: " + widen(request.accept);
  SecureFailure failure;
  DWORD exchange_error = ERROR_SUCCESS;
  const auto send = [&](bool revocation) -> std::expected<std::unique_ptr<InFlight>, Error> {
    Handle opened = open_request(connection.get(), path);
    if (!opened) return last_error("no request");
    // Known to interrupt() before the first wait, which asks whether the transport has stopped.
    auto sent = std::make_unique<InFlight>(*this, opened.release());
    DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    if (!WinHttpSetOption(sent->get(), WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof never)) {
      return last_error("redirects could not be turned off");
    }
    if (revocation) {
      // A system that cannot check revocation still checks the rest.
      static_cast<void>(check_revocation(sent->get()));
      auto* context = &failure;
      WinHttpSetOption(sent->get(), WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof context);
      WinHttpSetStatusCallback(sent->get(), &on_status, WINHTTP_CALLBACK_FLAG_SECURE_FAILURE, 0);
    }
    if (!bound_next_wait(sent->get(), exchange)) return last_error("no time bound");
    if (!WinHttpSendRequest(sent->get(), accept.c_str(), static_cast<DWORD>(accept.size()),
                            WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
        !WinHttpReceiveResponse(sent->get(), nullptr)) {
      exchange_error = GetLastError();
      return std::unexpected(system_error("the exchange failed", exchange_error));
    }
    return sent;
  };
  auto sent = send(/*revocation=*/true);
  if (!sent && revocation_unknown_only(exchange_error, failure.flags)) sent = send(false);
  if (!sent) return std::unexpected(sent.error());
  const std::unique_ptr<InFlight> handle = std::move(*sent);
  DWORD status = 0;
  DWORD size = sizeof status;
  if (!WinHttpQueryHeaders(handle->get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                           WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX)) {
    return last_error("no status");
  }
  if (!exchange.status(static_cast<int>(status))) return {};
  std::array<std::uint8_t, 16 * 1024> buffer{};
  for (;;) {
    if (!bound_next_wait(handle->get(), exchange)) return last_error("no time bound");
    // What has arrived, as soon as anything has: a read alone may wait to fill the buffer (Wine's
    // does), and the exchange must hear of each byte as it comes.
    DWORD available = 0;
    if (!WinHttpQueryDataAvailable(handle->get(), &available)) {
      return last_error("the transfer broke");
    }
    if (available == 0) return {};
    DWORD got = 0;
    if (!WinHttpReadData(handle->get(), buffer.data(),
                         std::min(available, static_cast<DWORD>(buffer.size())), &got)) {
      return last_error("the transfer broke");
    }
    if (got == 0) return {};
    if (!exchange.body({buffer.data(), got})) return {};
  }
}

}  // namespace morvane::backends::win32
