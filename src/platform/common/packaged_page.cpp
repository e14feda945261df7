#include "platform/common/packaged_page.hpp"

#include <brotli/decode.h>
#include <sodium.h>

#include <algorithm>
#include <cstdint>
#include <memory>

#include "platform/common/embedded_assets.hpp"

namespace morvane::platform::common {
namespace {

constexpr std::string_view kPagePath = "/index.html";

std::vector<unsigned char> decompress(const EmbeddedAsset& asset) {
  std::vector<unsigned char> out;
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!decoder) return out;
  const std::uint8_t* next_in = asset.brotli;
  std::size_t available_in = asset.size;
  // Each pass yields at most 16,384 bytes, so a 40,000-byte file takes at least three.
  for (;;) {
    std::uint8_t chunk[16384];
    std::uint8_t* next_out = chunk;
    std::size_t available_out = sizeof chunk;
    const auto result = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in,
                                                      &available_out, &next_out, nullptr);
    out.insert(out.end(), chunk, next_out);
    if (result == BROTLI_DECODER_RESULT_SUCCESS) return out;
    // The whole input was given at the start, so a request for more means a truncated stream; like
    // corrupt data, it discards the partial output.
    if (result != BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) return {};
  }
}

std::string hex_to_base64(std::string_view hex) {
  std::vector<unsigned char> bytes(hex.size() / 2);
  std::size_t length = 0;
  sodium_hex2bin(bytes.data(), bytes.size(), hex.data(), hex.size(), nullptr, &length, nullptr);
  std::string text(sodium_base64_ENCODED_LEN(length, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), bytes.data(), length, sodium_base64_VARIANT_ORIGINAL);
  // The buffer length counts the terminating zero: 32 bytes need 45 characters, and the cut leaves
  // 44.
  text.resize(text.find('\0'));
  return text;
}

}  // namespace

std::optional<PackagedFile> packaged_file(std::string_view path) {
  const auto asset = std::ranges::find(kEmbeddedAssets, path, &EmbeddedAsset::path);
  if (asset == kEmbeddedAssets.end()) return std::nullopt;
  auto bytes = decompress(*asset);
  // Empty bytes are how decompress reports failure, so an asset with no content also counts as not
  // found.
  if (bytes.empty()) return std::nullopt;
  return PackagedFile{asset->content_type, std::move(bytes)};
}

std::string unreachable_page_template() {
  const auto bytes = decompress(kUnreachablePage);
  return {bytes.begin(), bytes.end()};
}

std::string policy_with_script_hash(std::string_view policy) {
  const std::string hash = " 'sha256-" + hex_to_base64(kScriptHashHex) + "'";
  std::string result(policy);
  const auto script_src = result.find("script-src");
  if (script_src == std::string::npos) return result;
  const auto end = result.find(';', script_src);
  // The hash lands before the semicolon that ends script-src, or at the end of the policy when
  // that directive is the last.
  result.insert(end == std::string::npos ? result.size() : end, hash);
  return result;
}

PackagedResponse answer_packaged_request(std::string_view path, std::string_view served_policy) {
  auto file = packaged_file(path);
  if (!file) return {};
  PackagedResponse response{200, "OK", {}, std::move(file->bytes)};
  response.headers.emplace_back("Content-Type", file->content_type);
  if (path == kPagePath) {
    response.headers.emplace_back("Content-Security-Policy", served_policy);
  }
  return response;
}

}  // namespace morvane::platform::common
