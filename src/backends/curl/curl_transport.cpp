#include "backends/curl/curl_transport.hpp"

#include <curl/curl.h>
#include <malloc.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>
#include <string>

namespace morvane::backends::curl {

using platform::Error;
using platform::ErrorKind;
using platform::HttpExchange;

namespace {

// The connection is up: the peer's bytes arrived (its part of the TLS handshake included).
int on_connected(void* exchange, char*, char*, int, int) {
  static_cast<HttpExchange*>(exchange)->bytes_arrived();
  return CURL_PREREQFUNC_OK;
}

struct Headers {
  CURL* curl = nullptr;
  HttpExchange* exchange = nullptr;
};

size_t on_header(char* data, size_t size, size_t count, void* opaque) {
  const auto& headers = *static_cast<Headers*>(opaque);
  headers.exchange->bytes_arrived();
  const std::string_view line(data, size * count);
  if (line != "\r\n" && line != "\n") return size * count;
  long status = 0;
  curl_easy_getinfo(headers.curl, CURLINFO_RESPONSE_CODE, &status);
  return headers.exchange->status(static_cast<int>(status)) ? size * count : 0;
}

size_t on_body(char* data, size_t size, size_t count, void* exchange) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
  return static_cast<HttpExchange*>(exchange)->body({bytes, size * count}) ? size * count : 0;
}

// libcurl's own bounds count whole seconds of low speed or the whole transfer; the exchange's
// count since the last byte. libcurl calls this at least about once a second.
int on_progress(void* exchange, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<HttpExchange*>(exchange)->expired() ? 1 : 0;
}

std::expected<void, Error> outcome(CURL* curl, CURLcode code) {
  if (code == CURLE_OK) return {};
  if (code == CURLE_OPERATION_TIMEDOUT) {
    return std::unexpected(Error{curl_easy_strerror(code), ErrorKind::kTimedOut});
  }
  if (code == CURLE_COULDNT_CONNECT) {
    // Also an unreachable network or host: only the peer's refusal is kRefused.
    long os_error = 0;
    curl_easy_getinfo(curl, CURLINFO_OS_ERRNO, &os_error);
    const auto kind = os_error == ECONNREFUSED ? ErrorKind::kRefused : ErrorKind::kFailed;
    return std::unexpected(Error{curl_easy_strerror(code), kind});
  }
  return std::unexpected(Error{curl_easy_strerror(code)});
}

std::expected<void, Error> exchange_once(const platform::HttpRequest& request,
                                         HttpExchange& exchange) {
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) return std::unexpected(Error{"no HTTP client"});
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> accept(
      curl_slist_append(nullptr, ("Accept: " + request.accept).c_str()), &curl_slist_free_all);
  Headers headers{curl.get(), &exchange};
  CURL* handle = curl.get();
  curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
  // libcurl's default certificate store is the system's; checks on.
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, accept.get());
  // Connecting is the first wait; after it the progress function asks the exchange.
  if (const auto first_wait = exchange.next_wait()) {
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(std::max<long long>(first_wait->count(), 1)));
  }
  curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &on_progress);
  curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &exchange);
  curl_easy_setopt(handle, CURLOPT_PREREQFUNCTION, &on_connected);
  curl_easy_setopt(handle, CURLOPT_PREREQDATA, &exchange);
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &on_header);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, &headers);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &exchange);
  return outcome(handle, curl_easy_perform(handle));
}

}  // namespace

std::expected<void, Error> Transport::carry_out(const platform::HttpRequest& request,
                                                HttpExchange& exchange) {
  // Set up on first use rather than at start: the TLS stack is a few MiB that a program which
  // has not checked for updates yet need not carry.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  auto result = exchange_once(request, exchange);
  // The exchange ran on a pool thread, whose malloc arena would keep what the TLS stack freed
  // (the parsed trust store alone is over a MiB) until the next check hours later; give it back.
  malloc_trim(0);
  return result;
}

}  // namespace morvane::backends::curl
