#include "updates/minisign.hpp"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

namespace morvane::updates {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
constexpr std::size_t kAlgorithmBytes = 2;
constexpr std::size_t kKeyIdBytes = 8;
constexpr std::size_t kPublicKeyBytes = crypto_sign_PUBLICKEYBYTES;
constexpr std::size_t kSignatureBytes = crypto_sign_BYTES;
constexpr std::size_t kDigestBytes = crypto_generichash_BYTES_MAX;  // BLAKE2b-512
static_assert(kPublicKeyBytes == 32 && kSignatureBytes == 64 && kDigestBytes == 64);

using KeyId = std::array<std::uint8_t, kKeyIdBytes>;

struct PublicKey {
  KeyId id{};
  std::array<std::uint8_t, kPublicKeyBytes> key{};
};

struct Signature {
  std::array<std::uint8_t, kAlgorithmBytes> algorithm{};
  KeyId key_id{};
  std::array<std::uint8_t, kSignatureBytes> signature{};
  std::string trusted_comment;  // the text after "trusted comment: "
  std::array<std::uint8_t, kSignatureBytes> global_signature{};
};

// Canonical standard base64 with padding, nothing else (no spaces, no line breaks).
std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

template <std::size_t N>
bool decode_exact(std::string_view text, std::array<std::uint8_t, N>& out) {
  const auto bytes = decode_base64(text);
  if (!bytes || bytes->size() != N) return false;
  std::copy(bytes->begin(), bytes->end(), out.begin());
  return true;
}

// Splits a file into exactly `count` lines ending in "\n", the last one's optional; a line more
// or less, even an empty one, is refused.
std::optional<std::vector<std::string_view>> split_lines(std::string_view text, std::size_t count) {
  if (text.find('\r') != std::string_view::npos || text.find('\0') != std::string_view::npos) {
    return std::nullopt;
  }
  if (text.ends_with('\n')) text.remove_suffix(1);
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) break;
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  lines.push_back(text.substr(start));
  if (lines.size() != count) return std::nullopt;
  return lines;
}

std::string_view as_text(const std::vector<std::uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::optional<PublicKey> read_public_key(std::string_view public_key_b64) {
  const auto file = decode_base64(public_key_b64);
  if (!file) return std::nullopt;
  const auto lines = split_lines(as_text(*file), 2);
  if (!lines || !(*lines)[0].starts_with(kUntrustedPrefix)) return std::nullopt;
  std::array<std::uint8_t, kAlgorithmBytes + kKeyIdBytes + kPublicKeyBytes> raw{};
  if (!decode_exact((*lines)[1], raw)) return std::nullopt;
  if (raw[0] != 'E' || raw[1] != 'd') return std::nullopt;
  PublicKey key;
  std::copy_n(raw.begin() + kAlgorithmBytes, kKeyIdBytes, key.id.begin());
  std::copy_n(raw.begin() + kAlgorithmBytes + kKeyIdBytes, kPublicKeyBytes, key.key.begin());
  return key;
}

std::optional<Signature> read_signature(std::string_view signature_b64) {
  const auto file = decode_base64(signature_b64);
  if (!file) return std::nullopt;
  const auto lines = split_lines(as_text(*file), 4);
  if (!lines || !(*lines)[0].starts_with(kUntrustedPrefix) ||
      !(*lines)[2].starts_with(kTrustedPrefix)) {
    return std::nullopt;
  }
  std::array<std::uint8_t, kAlgorithmBytes + kKeyIdBytes + kSignatureBytes> raw{};
  Signature signature;
  if (!decode_exact((*lines)[1], raw) || !decode_exact((*lines)[3], signature.global_signature)) {
    return std::nullopt;
  }
  std::copy_n(raw.begin(), kAlgorithmBytes, signature.algorithm.begin());
  std::copy_n(raw.begin() + kAlgorithmBytes, kKeyIdBytes, signature.key_id.begin());
  std::copy_n(raw.begin() + kAlgorithmBytes + kKeyIdBytes, kSignatureBytes,
              signature.signature.begin());
  signature.trusted_comment = (*lines)[2].substr(kTrustedPrefix.size());
  return signature;
}

}  // namespace

std::expected<void, SignatureError> verify_minisign(std::span<const std::uint8_t> file,
                                                    std::string_view signature_b64,
                                                    std::string_view public_key_b64) {
  if (sodium_init() < 0) return std::unexpected(SignatureError::kCryptoUnavailable);
  const auto key = read_public_key(public_key_b64);
  if (!key) return std::unexpected(SignatureError::kMalformedPublicKey);
  const auto signature = read_signature(signature_b64);
  if (!signature) return std::unexpected(SignatureError::kMalformedSignature);
  if (signature->algorithm[0] != 'E' || signature->algorithm[1] != 'D') {
    return std::unexpected(signature->algorithm[0] == 'E' && signature->algorithm[1] == 'd'
                               ? SignatureError::kUnsupportedAlgorithm
                               : SignatureError::kMalformedSignature);
  }
  if (signature->key_id != key->id) return std::unexpected(SignatureError::kKeyMismatch);

  std::array<std::uint8_t, kDigestBytes> digest{};
  if (crypto_generichash(digest.data(), digest.size(), file.data(), file.size(), nullptr, 0) != 0) {
    return std::unexpected(SignatureError::kCryptoUnavailable);
  }
  if (crypto_sign_verify_detached(signature->signature.data(), digest.data(), digest.size(),
                                  key->key.data()) != 0) {
    return std::unexpected(SignatureError::kBadSignature);
  }

  // The trusted comment is bound to this very signature, so neither can be swapped on its own.
  std::vector<std::uint8_t> signed_comment(signature->signature.begin(),
                                           signature->signature.end());
  signed_comment.insert(signed_comment.end(), signature->trusted_comment.begin(),
                        signature->trusted_comment.end());
  if (crypto_sign_verify_detached(signature->global_signature.data(), signed_comment.data(),
                                  signed_comment.size(), key->key.data()) != 0) {
    return std::unexpected(SignatureError::kBadTrustedComment);
  }
  return {};
}

}  // namespace morvane::updates
