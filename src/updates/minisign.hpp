// Minisign signature verification of a downloaded installer against the channel's public key.
//
// Both algorithms minisign makes are accepted: prehashed ("ED", Ed25519 over the BLAKE2b-512
// digest of the file; minisign's default since 0.8) and legacy ("Ed", Ed25519 over the whole
// file). Either way the signature must carry the public key's key id, and the global signature
// (Ed25519 over the signature bytes followed by the trusted comment) must verify, so the trusted
// comment cannot be swapped. Any other algorithm is refused.
//
// The installer arrives in chunks; `FileDigest` hashes them as they come, so that a prehashed
// signature is checked as soon as the last byte is in, without a second pass over the file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace morvane::updates {

inline constexpr std::size_t kDigestBytes = 64;  // BLAKE2b-512
using Digest = std::array<std::uint8_t, kDigestBytes>;

inline constexpr std::size_t kKeyIdBytes = 8;
inline constexpr std::size_t kEd25519PublicKeyBytes = 32;
inline constexpr std::size_t kEd25519SignatureBytes = 64;
using KeyId = std::array<std::uint8_t, kKeyIdBytes>;

enum class SignatureError {
  kMalformedPublicKey,    // the key setting is not a minisign public-key file
  kMalformedSignature,    // the signature text is not a minisign signature file
  kUnsupportedAlgorithm,  // a well-formed signature of an algorithm other than "ED" and "Ed"
  kKeyMismatch,           // signed with a key whose id is not the public key's
  kBadSignature,          // the file's signature does not verify
  kBadTrustedComment,     // the global signature over signature and trusted comment fails
  kCryptoUnavailable,     // libsodium could not be initialised
};

enum class SignatureAlgorithm {
  kPrehashed,  // "ED": over the BLAKE2b-512 digest of the file
  kLegacy,     // "Ed": over the file itself
};

// A public-key file: "untrusted comment: <text>\n" then the base64 of "Ed", key id, key.
struct MinisignPublicKey {
  std::string untrusted_comment;  // the text after "untrusted comment: "; not signed
  KeyId key_id{};
  std::array<std::uint8_t, kEd25519PublicKeyBytes> key{};
};

// A signature file: "untrusted comment: <text>\n", the base64 of algorithm, key id and signature,
// "trusted comment: <text>\n", then the base64 of the global signature.
struct MinisignSignature {
  std::string untrusted_comment;  // not signed
  SignatureAlgorithm algorithm = SignatureAlgorithm::kPrehashed;
  KeyId key_id{};
  std::array<std::uint8_t, kEd25519SignatureBytes> signature{};
  std::string trusted_comment;  // the text after "trusted comment: "; signed by the global one
  std::array<std::uint8_t, kEd25519SignatureBytes> global_signature{};
};

// The readers of the two files as minisign writes them (the decoded texts, not their base64).
// Lines end in "\n" (the last one's is optional); carriage returns, NUL bytes, other line counts,
// a missing or differently spelled comment prefix, base64 that is not canonical standard-alphabet
// base64 with padding, and any length other than the format's are refused. A public key of an
// algorithm other than "Ed" is malformed; a signature of an algorithm other than "ED" or "Ed" is
// kUnsupportedAlgorithm.
[[nodiscard]] std::expected<MinisignPublicKey, SignatureError> parse_public_key(
    std::string_view text);
[[nodiscard]] std::expected<MinisignSignature, SignatureError> parse_signature(
    std::string_view text);
// The public-key reader over the base64 of the file, as the key setting holds it.
[[nodiscard]] std::expected<MinisignPublicKey, SignatureError> parse_public_key_base64(
    std::string_view public_key_b64);

// BLAKE2b-512 of the bytes fed in order, however they are cut into chunks.
class FileDigest {
 public:
  FileDigest();
  void update(std::span<const std::uint8_t> bytes);
  // Call once; the digest is then spent (a further update or finish ends the process, since a
  // digest over part of a file must never be mistaken for the file's).
  [[nodiscard]] Digest finish();

 private:
  // libsodium's BLAKE2b state, kept opaque so that this header needs no libsodium header.
  alignas(64) std::array<unsigned char, 384> state_{};
  bool finished_ = false;
};

// `public_key_b64` is the base64 of a public-key file and `signature_b64` the base64 of a
// signature file (see the readers above for both formats).
//
// `digest` must be the BLAKE2b-512 of `file`: it is what a prehashed signature is checked
// against (`file` is not read then), and `file` is what a legacy signature is checked against.
[[nodiscard]] std::expected<void, SignatureError> verify_minisign(
    std::span<const std::uint8_t> file, const Digest& digest, std::string_view signature_b64,
    std::string_view public_key_b64);

// The same, and on success the trusted comment, which the verified global signature vouches for.
[[nodiscard]] std::expected<std::string, SignatureError> verified_trusted_comment(
    std::span<const std::uint8_t> file, const Digest& digest, std::string_view signature_b64,
    const MinisignPublicKey& public_key);

// The same with the public key already read (the updater reads its key once, at start-up).
[[nodiscard]] std::expected<void, SignatureError> verify_minisign(
    std::span<const std::uint8_t> file, const Digest& digest, std::string_view signature_b64,
    const MinisignPublicKey& public_key);

// The same, hashing `file` itself when the signature is prehashed.
[[nodiscard]] std::expected<void, SignatureError> verify_minisign(
    std::span<const std::uint8_t> file, std::string_view signature_b64,
    std::string_view public_key_b64);

}  // namespace morvane::updates
