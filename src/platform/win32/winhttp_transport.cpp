/*
 * Fetches one https address with a blocking WinHTTP GET and streams a successful body to the
 * caller's sink in pieces. The shared refusal rules and the URL check come before any handle is
 * opened. One Bounds object, started just before sending, shortens later waits as the total time
 * runs out. An answer that is not a success returns its status with the body unread.
 */
#include "platform/win32/winhttp_transport.hpp"

#include <windows.h>
// After windows.h.
#include <winhttp.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <memory>
#include <optional>
#include <utility>

#include "platform/common/http_rules.hpp"
#include "platform/win32/win32_text.hpp"

namespace morvane::win32 {

using platform::Error;
using platform::ErrorKind;

namespace {

using Clock = std::chrono::steady_clock;

struct InternetClose {
  void operator()(HINTERNET handle) const { WinHttpCloseHandle(handle); }
};
using Handle = std::unique_ptr<void, InternetClose>;

// Reads the thread's last error, so nothing that could replace it may run first. In a return
// statement it runs before the local handles close.
std::unexpected<Error> last_error(std::string_view what) {
  return std::unexpected(system_error(what, GetLastError()));
}

// WinHTTP bounds each wait on its own, never a whole exchange; so before each one the bound is
// the idle time or what is left of the whole, whichever is shorter.
class Bounds {
 public:
  explicit Bounds(const platform::HttpRequest& request)
      : idle_(request.idle_timeout), total_(request.total_timeout), start_(Clock::now()) {}

  // Sets the next waits' bound on `request`; false once the whole time is spent.
  bool apply(HINTERNET request) const {
    // With 30 s idle and 60 s in total, a wait starting 45 s in gets min(30, 15) = 15 s. The cast
    // drops fractions, so 0.4 ms left counts as spent. A zero setting leaves its limit out.
    std::optional<std::chrono::milliseconds> bound;
    if (idle_.count() > 0) bound = idle_;
    if (total_.count() > 0) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(total_ - (Clock::now() - start_));
      if (left.count() <= 0) return false;
      bound = bound ? std::min(*bound, left) : left;
    }
    // Zero: no bound.
    const int ms = bound ? static_cast<int>(std::min<long long>(bound->count(), INT_MAX)) : 0;
    // The wait for the answer's headers has a bound of its own.
    DWORD response = static_cast<DWORD>(ms);
    return WinHttpSetTimeouts(request, ms, ms, ms, ms) != FALSE &&
           WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &response,
                            sizeof response) != FALSE;
  }

 private:
  std::chrono::milliseconds idle_;
  std::chrono::milliseconds total_;
  Clock::time_point start_;
};

std::unexpected<Error> timed_out() {
  return std::unexpected(Error{"the exchange took too long", ErrorKind::kTimedOut});
}

}  // namespace

std::expected<int, Error> WinHttpTransport::get(const platform::HttpRequest& request,
                                                const platform::BodySink& sink) {
  if (auto refused = common::refused_before_connecting(request)) {
    return std::unexpected(std::move(*refused));
  }
  const std::wstring url = widen(request.url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  // A length of -1 with a null pointer asks for a pointer into `url`, not a copy. The pieces are
  // not null-terminated, so they are copied by length below.
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts) ||
      parts.nScheme != INTERNET_SCHEME_HTTPS) {
    return std::unexpected(Error{"not an https address", ErrorKind::kRefused});
  }
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  // A path of /a with extra information ?b=1 is requested as /a?b=1.
  std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
  path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (path.empty()) path = L"/";

  // Destruction runs in reverse, so the request closes before its connection, and that before the
  // session.
  const Handle session(WinHttpOpen(L"Morvane", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                   WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session) return last_error("no HTTP session");
  const Handle connection(WinHttpConnect(session.get(), host.c_str(), parts.nPort, 0));
  if (!connection) return last_error("no connection");
  const Handle exchange(WinHttpOpenRequest(connection.get(), L"GET", path.c_str(), nullptr,
                                           WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                           WINHTTP_FLAG_SECURE | WINHTTP_FLAG_REFRESH));
  if (!exchange) return last_error("no request");
  // A followed redirect would reach a location the checks above never saw. With this policy the
  // redirect's own status is the answer.
  DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
  if (!WinHttpSetOption(exchange.get(), WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof never)) {
    return last_error("redirects could not be turned off");
  }
  const Bounds bounds(request);
  const std::wstring accept = L"Accept: " + widen(request.accept);
  if (!bounds.apply(exchange.get())) return timed_out();
  if (!WinHttpSendRequest(exchange.get(), accept.c_str(), static_cast<DWORD>(accept.size()),
                          WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
      !WinHttpReceiveResponse(exchange.get(), nullptr)) {
    return last_error("the exchange failed");
  }
  DWORD status = 0;
  DWORD size = sizeof status;
  if (!WinHttpQueryHeaders(exchange.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                           WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX)) {
    return last_error("no status");
  }
  if (!common::is_success_status(static_cast<long>(status))) return static_cast<int>(status);
  std::array<std::uint8_t, 16 * 1024> buffer{};
  for (;;) {
    // Renewed before each read, so a body that keeps trickling in still ends once the total time
    // is spent.
    if (!bounds.apply(exchange.get())) return timed_out();
    DWORD got = 0;
    if (!WinHttpReadData(exchange.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got)) {
      return last_error("the transfer broke");
    }
    if (got == 0) break;
    // The next read overwrites the buffer, so the sink must use or copy these bytes before it
    // returns. A later error can follow bytes already delivered, so the caller must not take them
    // for a whole body.
    if (!sink({buffer.data(), got})) {
      return std::unexpected(Error{"stopped by the receiver", ErrorKind::kRefused});
    }
  }
  return static_cast<int>(status);
}

}  // namespace morvane::win32
