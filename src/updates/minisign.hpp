// Minisign signature verification of a downloaded installer against the channel's public key.
//
// Only the prehashed algorithm ("ED": Ed25519 over the BLAKE2b-512 digest of the file), which
// minisign makes by default since 0.8, is accepted. The legacy form ("Ed": Ed25519 over the whole
// file) is refused, so the channel cannot be downgraded to it.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string_view>

namespace morvane::updates {

enum class SignatureError {
  kMalformedPublicKey,    // the key setting is not a minisign public-key file
  kMalformedSignature,    // the signature text is not a minisign signature file
  kUnsupportedAlgorithm,  // a well-formed signature of another algorithm (legacy "Ed")
  kKeyMismatch,           // signed with a key whose id is not the public key's
  kBadSignature,          // the file's signature does not verify
  kBadTrustedComment,     // the global signature over signature and trusted comment fails
  kCryptoUnavailable,     // libsodium could not be initialised
};

// `public_key_b64` is the base64 of a two-line public-key file ("untrusted comment: ..." then the
// base64 key line); `signature_b64` is the base64 of a four-line signature file (untrusted
// comment, signature line, "trusted comment: ...", global signature line). Lines end in "\n"
// (the last one's is optional); carriage returns, NUL bytes, other line counts, base64 that is
// not canonical standard-alphabet base64 with padding, and any length other than the format's
// are refused.
[[nodiscard]] std::expected<void, SignatureError> verify_minisign(
    std::span<const std::uint8_t> file, std::string_view signature_b64,
    std::string_view public_key_b64);

}  // namespace morvane::updates
