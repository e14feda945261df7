#include "platform/curl/curl_transport.hpp"

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <string>

#include "platform/common/http_rules.hpp"

namespace morvane::curl {

using platform::Error;
using platform::ErrorKind;

namespace {

struct Receiver {
  CURL* curl;
  const platform::BodySink* sink;
  bool stopped = false;
};

size_t receive(char* data, size_t size, size_t count, void* opaque) {
  auto& receiver = *static_cast<Receiver*>(opaque);
  long status = 0;
  curl_easy_getinfo(receiver.curl, CURLINFO_RESPONSE_CODE, &status);
  // Another status's body is never read: ending the transfer here is not a failure of it.
  if (!common::is_success_status(status)) return 0;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
  if (!(*receiver.sink)({bytes, size * count})) {
    receiver.stopped = true;
    return 0;
  }
  return size * count;
}

}  // namespace

std::expected<int, Error> Transport::get(const platform::HttpRequest& request,
                                         const platform::BodySink& sink) {
  // Set up on first use rather than at start: the TLS stack is a few MiB that a program which
  // has not checked for updates yet need not carry.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  if (!common::is_https_url(request.url)) {
    return std::unexpected(Error{"only https is fetched", ErrorKind::kRefused});
  }
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) return std::unexpected(Error{"no HTTP client"});
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(
      curl_slist_append(nullptr, ("Accept: " + request.accept).c_str()), &curl_slist_free_all);
  Receiver receiver{curl.get(), &sink};
  CURL* handle = curl.get();
  curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
  if (request.total_timeout.count() > 0) {
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(request.total_timeout.count()));
  }
  if (request.idle_timeout.count() > 0) {
    // Less than one byte a second for the whole idle time: no byte arrived in it.
    const long seconds = static_cast<long>((request.idle_timeout.count() + 999) / 1000);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, seconds);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, seconds);
  }
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &receive);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &receiver);
  const CURLcode code = curl_easy_perform(handle);
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  if (receiver.stopped)
    return std::unexpected(Error{"stopped by the receiver", ErrorKind::kRefused});
  if (code == CURLE_WRITE_ERROR && !common::is_success_status(status))
    return static_cast<int>(status);
  if (code != CURLE_OK) {
    const auto kind = code == CURLE_OPERATION_TIMEDOUT ? ErrorKind::kTimedOut
                      : code == CURLE_COULDNT_CONNECT  ? ErrorKind::kRefused
                                                       : ErrorKind::kFailed;
    return std::unexpected(Error{curl_easy_strerror(code), kind});
  }
  return static_cast<int>(status);
}

}  // namespace morvane::curl
