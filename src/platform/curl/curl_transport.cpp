#include "platform/curl/curl_transport.hpp"

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <string>

namespace morvane::curl {

using platform::Error;

std::expected<platform::HttpResponse, Error> Transport::get(std::string_view url,
                                                            std::chrono::seconds timeout) {
  // Set up on first use rather than at start: the TLS stack is a few MiB that a program which
  // has not checked for updates yet need not carry.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) return std::unexpected(Error{"no HTTP client"});
  platform::HttpResponse response;
  const std::string target(url);
  auto append = +[](char* data, size_t size, size_t count, void* sink) -> size_t {
    auto& body = static_cast<platform::HttpResponse*>(sink)->body;
    body.insert(body.end(), data, data + size * count);
    return size * count;
  };
  curl_easy_setopt(curl.get(), CURLOPT_URL, target.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl.get(), CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, static_cast<long>(timeout.count()));
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, append);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &response);
  if (const CURLcode code = curl_easy_perform(curl.get()); code != CURLE_OK) {
    const auto kind = code == CURLE_OPERATION_TIMEDOUT ? platform::ErrorKind::kTimedOut
                      : code == CURLE_COULDNT_CONNECT  ? platform::ErrorKind::kRefused
                                                       : platform::ErrorKind::kFailed;
    return std::unexpected(Error{curl_easy_strerror(code), kind});
  }
  long status = 0;
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
  response.status = static_cast<int>(status);
  return response;
}

}  // namespace morvane::curl
