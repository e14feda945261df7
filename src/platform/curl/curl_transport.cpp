#include "platform/curl/curl_transport.hpp"

#include <curl/curl.h>

#include <cerrno>
#include <chrono>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "platform/common/http_rules.hpp"

namespace morvane::curl {

using platform::Error;
using platform::ErrorKind;

namespace {

using Clock = std::chrono::steady_clock;

struct Transfer {
  CURL* curl = nullptr;
  const platform::BodySink* sink = nullptr;
  std::chrono::milliseconds idle_timeout{0};
  Clock::time_point last_byte = Clock::now();
  long early_status = 0;  // a status other than 2xx, answered as soon as its headers ended
  bool stopped = false;   // by the sink
  bool idle_expired = false;
  std::exception_ptr sink_exception;
};

// The connection is up: the peer's bytes arrived (its part of the TLS handshake included).
int on_connected(void* opaque, char*, char*, int, int) {
  static_cast<Transfer*>(opaque)->last_byte = Clock::now();
  return CURL_PREREQFUNC_OK;
}

size_t on_header(char* data, size_t size, size_t count, void* opaque) {
  auto& transfer = *static_cast<Transfer*>(opaque);
  transfer.last_byte = Clock::now();
  const std::string_view line(data, size * count);
  if (line != "\r\n" && line != "\n") return size * count;
  // The end of one answer's headers. An interim 1xx answer is followed by the real one; any
  // other status than 2xx is the whole answer, and its body is never read.
  long status = 0;
  curl_easy_getinfo(transfer.curl, CURLINFO_RESPONSE_CODE, &status);
  if (status >= 100 && status <= 199) return size * count;
  if (!common::is_success_status(status)) {
    transfer.early_status = status;
    return 0;
  }
  return size * count;
}

size_t on_body(char* data, size_t size, size_t count, void* opaque) {
  auto& transfer = *static_cast<Transfer*>(opaque);
  transfer.last_byte = Clock::now();
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
  bool more = false;
  try {
    more = (*transfer.sink)({bytes, size * count});
  } catch (...) {
    // Nothing may unwind through libcurl: the exception is thrown again once it has returned.
    transfer.sink_exception = std::current_exception();
  }
  if (!more) {
    transfer.stopped = true;
    return 0;
  }
  return size * count;
}

// libcurl's own low-speed rule averages over whole seconds, so a slow but live connection with
// pauses shorter than the idle time-out could still be cut, and a long pause after a burst
// missed. This asks instead how long ago a byte last arrived. libcurl calls it at least about
// once a second while nothing arrives.
int on_progress(void* opaque, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& transfer = *static_cast<Transfer*>(opaque);
  if (transfer.idle_timeout.count() > 0 &&
      Clock::now() - transfer.last_byte >= transfer.idle_timeout) {
    transfer.idle_expired = true;
    return 1;
  }
  return 0;
}

std::expected<int, Error> outcome(const Transfer& transfer, CURLcode code) {
  if (transfer.stopped) {
    return std::unexpected(Error{"stopped by the receiver", ErrorKind::kRefused});
  }
  if (transfer.idle_expired) {
    return std::unexpected(Error{"no byte arrived in time", ErrorKind::kTimedOut});
  }
  if (transfer.early_status != 0) return static_cast<int>(transfer.early_status);
  if (code == CURLE_OPERATION_TIMEDOUT) {
    return std::unexpected(Error{curl_easy_strerror(code), ErrorKind::kTimedOut});
  }
  if (code == CURLE_COULDNT_CONNECT) {
    // Also an unreachable network or host: only the peer's refusal is kRefused.
    long os_error = 0;
    curl_easy_getinfo(transfer.curl, CURLINFO_OS_ERRNO, &os_error);
    const auto kind = os_error == ECONNREFUSED ? ErrorKind::kRefused : ErrorKind::kFailed;
    return std::unexpected(Error{curl_easy_strerror(code), kind});
  }
  if (code != CURLE_OK) return std::unexpected(Error{curl_easy_strerror(code)});
  long status = 0;
  curl_easy_getinfo(transfer.curl, CURLINFO_RESPONSE_CODE, &status);
  return static_cast<int>(status);
}

}  // namespace

std::expected<int, Error> Transport::get(const platform::HttpRequest& request,
                                         const platform::BodySink& sink) {
  if (auto refused = common::refused_before_connecting(request)) {
    return std::unexpected(std::move(*refused));
  }
  // Set up on first use rather than at start: the TLS stack is a few MiB that a program which
  // has not checked for updates yet need not carry.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) return std::unexpected(Error{"no HTTP client"});
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(
      curl_slist_append(nullptr, ("Accept: " + request.accept).c_str()), &curl_slist_free_all);
  Transfer transfer;
  transfer.curl = curl.get();
  transfer.sink = &sink;
  transfer.idle_timeout = request.idle_timeout;
  CURL* handle = curl.get();
  curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
  // libcurl's default certificate store is the system's; checks on.
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
  // `total_timeout` bounds the whole exchange, from connecting to the last byte.
  if (request.total_timeout.count() > 0) {
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(request.total_timeout.count()));
  }
  // `idle_timeout` counts only the time since a byte last arrived (connecting is the first
  // wait), so a large installer on a slow but live connection completes however long it takes
  // as a whole.
  if (request.idle_timeout.count() > 0) {
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(request.idle_timeout.count()));
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &on_progress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_PREREQFUNCTION, &on_connected);
    curl_easy_setopt(handle, CURLOPT_PREREQDATA, &transfer);
  }
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &on_header);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
  const CURLcode code = curl_easy_perform(handle);
  if (transfer.sink_exception) std::rethrow_exception(transfer.sink_exception);
  return outcome(transfer, code);
}

}  // namespace morvane::curl
