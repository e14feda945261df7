// Stand-in until the streaming verifier lands.
#pragma once
#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string_view>
#include <vector>

#include "updates/minisign.hpp"

namespace morvane::updates {
inline constexpr std::size_t kDigestBytes = 64;
using Digest = std::array<std::uint8_t, kDigestBytes>;
// Gathers the chunks of one file. Each is copied, so the caller may reuse its buffer after
// update() returns; chunks must come in file order.
class FileDigest {
 public:
  void update(std::span<const std::uint8_t> bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  }
  Digest finish() { return {}; }

 private:
  std::vector<std::uint8_t> bytes_;
};
// The verdict is that of the overload without a digest, run over `file`; the digest has no part in
// it, so `file` must be the complete bytes.
inline std::expected<void, SignatureError> verify_minisign(std::span<const std::uint8_t> file,
                                                           const Digest&, std::string_view sig,
                                                           std::string_view key) {
  return verify_minisign(file, sig, key);
}
inline bool public_key_is_usable(std::string_view key) {
  return !key.empty();
}
}  // namespace morvane::updates
