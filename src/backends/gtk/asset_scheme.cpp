/*
 * Answers WebKit's requests for the packaged page out of memory. Registration gives WebKit a heap
 * copy of the finished policy, which comes back as `data` with each request. serve() wraps
 * serve_file(), which looks up the path, turns the bytes into a stream and puts status and headers
 * on the response. Any status but 200 ends in fail(), as does a request that serve_file() did not
 * see through.
 */
#include "backends/gtk/asset_scheme.hpp"

#include <vector>

#include "backends/gtk/gobject_ptr.hpp"
#include "backends/gtk/ui_thread.hpp"
#include "platform/common/packaged_page.hpp"

namespace morvane::backends::gtk {
namespace {

void fail(WebKitURISchemeRequest* request, const char* message) {
  const GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, message));
  webkit_uri_scheme_request_finish_error(request, error.get());
}

void serve_file(WebKitURISchemeRequest* request, gpointer data) {
  const auto& policy = *static_cast<const std::string*>(data);
  auto answer = platform::common::answer_packaged_request(
      webkit_uri_scheme_request_get_path(request), policy);
  if (answer.status != 200) return fail(request, "Not found");

  // The bytes move to the heap because WebKit may still read the stream after this function has
  // returned. The GBytes owns the vector from the next statement on, and deletes it when the last
  // reference goes, the stream's included.
  auto* raw = new std::vector<unsigned char>(std::move(answer.bytes));
  const GBytesPtr body(g_bytes_new_with_free_func(
      raw->data(), raw->size(),
      [](gpointer owned) { delete static_cast<std::vector<unsigned char>*>(owned); }, raw));
  const GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(body.get()));
  const GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(
      stream.get(), static_cast<gint64>(g_bytes_get_size(body.get()))));
  // A response with headers of its own takes its type from them, so it is named there too.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : answer.headers) {
    const std::string header(name);
    if (header == "Content-Type") {
      webkit_uri_scheme_response_set_content_type(response.get(), value.c_str());
    }
    soup_message_headers_append(headers, header.c_str(), value.c_str());
  }
  // The response takes ownership of `headers`, so nothing here frees them.
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(answer.status),
                                        std::string(answer.reason).c_str());
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
  // A request must be finished whatever happens, or the page waits for it for ever.
  bool finished = false;
  from_c([&] {
    serve_file(request, data);
    finished = true;
  });
  if (!finished) fail(request, "Not served");
}

}  // namespace

void register_asset_scheme(WebKitWebContext* context, std::string policy) {
  // The hash is added once, here, so each request is answered with the same policy string.
  auto* served = new std::string(platform::common::policy_with_script_hash(policy));
  const std::string scheme(kAssetScheme);
  // WebKit holds `served` for as long as the registration lasts, then frees it through the last
  // argument.
  webkit_web_context_register_uri_scheme(
      context, scheme.c_str(), serve, served,
      [](gpointer owned) { delete static_cast<std::string*>(owned); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
}

}  // namespace morvane::backends::gtk
