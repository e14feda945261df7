#include "platform/gtk/asset_scheme.hpp"

#include <brotli/decode.h>
#include <sodium.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/gtk/embedded_assets.hpp"
#include "platform/gtk/gobject_ptr.hpp"
#include "platform/gtk/ui_thread.hpp"

namespace morvane::platform::gtk {
namespace {

std::vector<unsigned char> decompress(const EmbeddedAsset& asset) {
  std::vector<unsigned char> out;
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  const std::uint8_t* next_in = asset.brotli;
  std::size_t available_in = asset.size;
  for (;;) {
    std::uint8_t chunk[16384];
    std::uint8_t* next_out = chunk;
    std::size_t available_out = sizeof chunk;
    const auto result = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in,
                                                      &available_out, &next_out, nullptr);
    out.insert(out.end(), chunk, next_out);
    if (result == BROTLI_DECODER_RESULT_SUCCESS) return out;
    if (result != BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) return {};
  }
}

std::string hex_to_base64(std::string_view hex) {
  std::vector<unsigned char> bytes(hex.size() / 2);
  std::size_t length = 0;
  sodium_hex2bin(bytes.data(), bytes.size(), hex.data(), hex.size(), nullptr, &length, nullptr);
  std::string text(sodium_base64_ENCODED_LEN(length, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), bytes.data(), length, sodium_base64_VARIANT_ORIGINAL);
  text.resize(text.find('\0'));
  return text;
}

void fail(WebKitURISchemeRequest* request, const char* message) {
  const GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, message));
  webkit_uri_scheme_request_finish_error(request, error.get());
}

void serve_file(WebKitURISchemeRequest* request, gpointer data) {
  const auto& policy = *static_cast<const std::string*>(data);
  const std::string_view path = webkit_uri_scheme_request_get_path(request);
  auto file = packaged_file(path);
  if (!file) return fail(request, "Not found");

  auto* raw = new std::vector<unsigned char>(std::move(file->bytes));
  const GBytesPtr body(g_bytes_new_with_free_func(
      raw->data(), raw->size(),
      [](gpointer owned) { delete static_cast<std::vector<unsigned char>*>(owned); }, raw));
  const GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(body.get()));
  const GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(
      stream.get(), static_cast<gint64>(g_bytes_get_size(body.get()))));
  const std::string content_type(file->content_type);
  webkit_uri_scheme_response_set_content_type(response.get(), content_type.c_str());
  webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
  if (path == "/index.html") {
    // A response with headers of its own takes its type from them, so it is named there too.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", content_type.c_str());
    soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);
  }
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
  // A request must be finished whatever happens, or the page waits for it for ever.
  bool finished = false;
  // The flag is set only after serve_file returns, so leaving it early by an exception keeps it
  // false.
  from_c([&] {
    serve_file(request, data);
    finished = true;
  });
  if (!finished) fail(request, "Not served");
}

}  // namespace

std::optional<PackagedFile> packaged_file(std::string_view path) {
  const auto asset = std::ranges::find(kEmbeddedAssets, path, &EmbeddedAsset::path);
  if (asset == kEmbeddedAssets.end()) return std::nullopt;
  auto bytes = decompress(*asset);
  if (bytes.empty()) return std::nullopt;
  return PackagedFile{asset->content_type, std::move(bytes)};
}

std::string policy_with_script_hash(std::string_view policy) {
  const std::string hash = " 'sha256-" + hex_to_base64(kScriptHashHex) + "'";
  std::string result(policy);
  const auto script_src = result.find("script-src");
  if (script_src == std::string::npos) return result;
  const auto end = result.find(';', script_src);
  result.insert(end == std::string::npos ? result.size() : end, hash);
  return result;
}

void register_asset_scheme(WebKitWebContext* context, std::string policy) {
  auto* served = new std::string(policy_with_script_hash(policy));
  const std::string scheme(kAssetScheme);
  webkit_web_context_register_uri_scheme(
      context, scheme.c_str(), serve, served,
      [](gpointer owned) { delete static_cast<std::string*>(owned); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
}

}  // namespace morvane::platform::gtk
