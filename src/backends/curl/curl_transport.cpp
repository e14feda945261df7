#include "backends/curl/curl_transport.hpp"

#include <curl/curl.h>
#include <dlfcn.h>
#include <malloc.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>

namespace morvane::backends::curl {

using platform::Error;
using platform::ErrorKind;
using platform::HttpExchange;

namespace {

// libcurl is loaded on the first exchange rather than linked: linked, it and the dozen libraries
// it needs (TLS, Kerberos, LDAP, SSH...) were mapped, relocated and searched by every symbol
// lookup of every library the program loads before its first window, about 15 ms of a start of
// 0.26 s. Loaded locally, none of them is in the program's global scope.
struct Curl {
  decltype(&::curl_global_init) global_init = nullptr;
  decltype(&::curl_easy_init) easy_init = nullptr;
  decltype(&::curl_easy_setopt) easy_setopt = nullptr;
  decltype(&::curl_easy_perform) easy_perform = nullptr;
  decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&::curl_easy_strerror) easy_strerror = nullptr;
  decltype(&::curl_slist_append) slist_append = nullptr;
  decltype(&::curl_slist_free_all) slist_free_all = nullptr;
};

// The library Debian's libcurl4 package installs (the OpenSSL flavour, whose headers this is
// built with).
constexpr const char* kLibrary = "libcurl.so.4";

template <class Function>
bool find(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(library, name));
  return function != nullptr;
}

// Loaded and set up once, and kept for the life of the process; nullptr when it cannot be.
const Curl* curl_library() {
  static const Curl* const loaded = []() -> const Curl* {
    void* library = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return nullptr;
    static Curl api;
    const bool complete = find(library, "curl_global_init", api.global_init) &&
                          find(library, "curl_easy_init", api.easy_init) &&
                          find(library, "curl_easy_setopt", api.easy_setopt) &&
                          find(library, "curl_easy_perform", api.easy_perform) &&
                          find(library, "curl_easy_getinfo", api.easy_getinfo) &&
                          find(library, "curl_easy_cleanup", api.easy_cleanup) &&
                          find(library, "curl_easy_strerror", api.easy_strerror) &&
                          find(library, "curl_slist_append", api.slist_append) &&
                          find(library, "curl_slist_free_all", api.slist_free_all);
    if (!complete || api.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return nullptr;
    return &api;
  }();
  return loaded;
}

// The connection is up: the peer's bytes arrived (its part of the TLS handshake included).
int on_connected(void* exchange, char*, char*, int, int) {
  static_cast<HttpExchange*>(exchange)->bytes_arrived();
  return CURL_PREREQFUNC_OK;
}

struct Headers {
  const Curl* api = nullptr;
  CURL* curl = nullptr;
  HttpExchange* exchange = nullptr;
};

size_t on_header(char* data, size_t size, size_t count, void* opaque) {
  const auto& headers = *static_cast<Headers*>(opaque);
  headers.exchange->bytes_arrived();
  const std::string_view line(data, size * count);
  if (line != "\r\n" && line != "\n") return size * count;
  long status = 0;
  headers.api->easy_getinfo(headers.curl, CURLINFO_RESPONSE_CODE, &status);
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

std::expected<void, Error> outcome(const Curl& api, CURL* curl, CURLcode code) {
  if (code == CURLE_OK) return {};
  if (code == CURLE_OPERATION_TIMEDOUT) {
    return std::unexpected(Error{api.easy_strerror(code), ErrorKind::kTimedOut});
  }
  if (code == CURLE_COULDNT_CONNECT) {
    // Also an unreachable network or host: only the peer's refusal is kRefused.
    long os_error = 0;
    api.easy_getinfo(curl, CURLINFO_OS_ERRNO, &os_error);
    const auto kind = os_error == ECONNREFUSED ? ErrorKind::kRefused : ErrorKind::kFailed;
    return std::unexpected(Error{api.easy_strerror(code), kind});
  }
  return std::unexpected(Error{api.easy_strerror(code)});
}

std::expected<void, Error> exchange_once(const Curl& api, const platform::HttpRequest& request,
                                         HttpExchange& exchange) {
  std::unique_ptr<CURL, decltype(api.easy_cleanup)> curl(api.easy_init(), api.easy_cleanup);
  if (!curl) return std::unexpected(Error{"no HTTP client"});
  std::unique_ptr<curl_slist, decltype(api.slist_free_all)> accept(
      api.slist_append(nullptr, ("Accept: " + request.accept).c_str()), api.slist_free_all);
  Headers headers{&api, curl.get(), &exchange};
  CURL* handle = curl.get();
  api.easy_setopt(handle, CURLOPT_URL, request.url.c_str());
  api.easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
  api.easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
  // libcurl's default certificate store is the system's; checks on.
  api.easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  api.easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  api.easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  api.easy_setopt(handle, CURLOPT_HTTPHEADER, accept.get());
  // Connecting is the first wait; after it the progress function asks the exchange.
  if (const auto first_wait = exchange.next_wait()) {
    api.easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS,
                    static_cast<long>(std::max<long long>(first_wait->count(), 1)));
  }
  api.easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  api.easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &on_progress);
  api.easy_setopt(handle, CURLOPT_XFERINFODATA, &exchange);
  api.easy_setopt(handle, CURLOPT_PREREQFUNCTION, &on_connected);
  api.easy_setopt(handle, CURLOPT_PREREQDATA, &exchange);
  api.easy_setopt(handle, CURLOPT_HEADERFUNCTION, &on_header);
  api.easy_setopt(handle, CURLOPT_HEADERDATA, &headers);
  api.easy_setopt(handle, CURLOPT_WRITEFUNCTION, &on_body);
  api.easy_setopt(handle, CURLOPT_WRITEDATA, &exchange);
  return outcome(api, handle, api.easy_perform(handle));
}

}  // namespace

std::expected<void, Error> Transport::carry_out(const platform::HttpRequest& request,
                                                HttpExchange& exchange) {
  // Set up on first use rather than at start: the TLS stack is a few MiB that a program which
  // has not checked for updates yet need not carry.
  const Curl* api = curl_library();
  if (api == nullptr) return std::unexpected(Error{"no HTTP client"});
  auto result = exchange_once(*api, request, exchange);
  // The exchange ran on a pool thread, whose malloc arena would keep what the TLS stack freed
  // (the parsed trust store alone is over a MiB) until the next check hours later; give it back.
  malloc_trim(0);
  return result;
}

}  // namespace morvane::backends::curl
