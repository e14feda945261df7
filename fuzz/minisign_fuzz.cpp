// Fuzzes the minisign signature and key readers. The input is split into a signature text, a
// public-key text and a file. A signature that verifies a file under the demo key must stop
// verifying when the file changes by one bit, and verifying with a digest made in two pieces must
// give what verifying the file in one go gives.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>
#include <vector>

#include "updates/minisign.hpp"

namespace {

// The demo channel's public key (tests/fixtures/update-channel/demo-channel.pub), as the build
// embeds it.
constexpr std::string_view kDemoKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgNkE4NThFMkNDRjQ3NTFFRgpSV1R2VVVmUExJNkZh"
    "bGN3K1FLTFRDVkdrdFBieXByTWFuWkJRQlpHZ2t1QzczTTFaTTZNV2tuQwo=";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // "signature \x01 key \x01 file"; a missing key means the demo key.
  const std::size_t first = input.find('\x01');
  const std::string_view signature = input.substr(0, first);
  std::string_view key = kDemoKey;
  std::string_view file;
  if (first != std::string_view::npos) {
    const std::size_t second = input.find('\x01', first + 1);
    key = input.substr(first + 1, second == std::string_view::npos ? second : second - first - 1);
    if (second != std::string_view::npos) file = input.substr(second + 1);
  }
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(file.data()),
                                            file.size());
  if (morvane::updates::verify_minisign(bytes, signature, kDemoKey) && !file.empty()) {
    std::vector<std::uint8_t> changed(bytes.begin(), bytes.end());
    changed[changed.size() / 2] ^= 0x01;
    if (morvane::updates::verify_minisign(changed, signature, kDemoKey)) std::abort();
  }
  morvane::updates::FileDigest digest;
  digest.update(bytes.first(bytes.size() / 3));
  digest.update(bytes.subspan(bytes.size() / 3));
  const auto whole = morvane::updates::verify_minisign(bytes, signature, key);
  const auto streamed = morvane::updates::verify_minisign(bytes, digest.finish(), signature, key);
  if (whole.has_value() != streamed.has_value()) std::abort();
  if (!whole && whole.error() != streamed.error()) std::abort();
  return 0;
}
