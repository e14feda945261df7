/*
 * Turns the text of a minisign secret-key file into a usable key and writes signature files with
 * that key. Both readers of key text decode it through one helper, which hands back either exactly
 * one key file's worth of bytes or nothing, so the fixed offsets used afterwards stay in range.
 * Parsing then removes the password stream, copies out the key and checks it before returning it.
 * Signing hashes the file, signs the digest, then signs that signature together with the trusted
 * comment. No state is shared between calls beyond libsodium's own initialisation, which happens
 * while a key is decoded.
 */
#include "secret_key.hpp"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace morvane::channel {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kSignatureAlgorithm = "Ed";
constexpr std::string_view kScrypt = "Sc";
// The explicit length is needed: built from the literal alone, the view would stop at the first
// zero byte and be empty.
constexpr std::string_view kNoDerivation{"\0\0", 2};
constexpr std::string_view kChecksumAlgorithm = "B2";
constexpr std::size_t kSaltBytes = 32;
constexpr std::size_t kChecksumBytes = 32;
// Key id, secret key and checksum: the part a password protects.
constexpr std::size_t kProtectedBytes =
    updates::kKeyIdBytes + kEd25519SecretKeyBytes + kChecksumBytes;
// Three two-byte tags come first, at 0, 2 and 4. The salt then runs from 6 to 37, the limits start
// at 38 and 46, and the protected part at 54; its 104 bytes bring the file to 158.
constexpr std::size_t kSaltAt = 6;
constexpr std::size_t kOpsLimitAt = kSaltAt + kSaltBytes;
constexpr std::size_t kMemLimitAt = kOpsLimitAt + 8;
constexpr std::size_t kProtectedAt = kMemLimitAt + 8;
constexpr std::size_t kFileBytes = kProtectedAt + kProtectedBytes;

// The header spells this size out without including libsodium, so the two are held equal here.
static_assert(kEd25519SecretKeyBytes == crypto_sign_SECRETKEYBYTES);
static_assert(kChecksumBytes == crypto_generichash_BYTES);

bool is_base64_character(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/' || c == '=';
}

// The decoded bytes of a secret-key file, or nothing when it is not one.
std::optional<std::vector<std::uint8_t>> key_bytes(std::string_view text) {
  // sodium_init returns 1 when the library is already initialised, so calling it for every decode
  // is fine.
  if (sodium_init() < 0) return std::nullopt;
  // Only one final line break is dropped. A second one, or a carriage return, stays in the base64
  // line and makes the character test below fail.
  if (text.ends_with('\n')) text.remove_suffix(1);
  const std::size_t newline = text.find('\n');
  if (newline == std::string_view::npos || !text.starts_with(kUntrustedPrefix)) {
    return std::nullopt;
  }
  const std::string_view line = text.substr(newline + 1);
  if (line.empty() || !std::ranges::all_of(line, is_base64_character)) return std::nullopt;
  // Room for any decoding of the line: the 212 characters of a key file get 162 bytes, of which
  // 158 are used.
  std::vector<std::uint8_t> bytes(line.size() / 4 * 3 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  // Given an end pointer, the decoder can stop early and still succeed, so the end must be
  // compared with the end of the line.
  if (sodium_base642bin(bytes.data(), bytes.size(), line.data(), line.size(), nullptr, &length,
                        &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != line.data() + line.size() || length != kFileBytes) {
    return std::nullopt;
  }
  bytes.resize(length);
  return bytes;
}

// The view points into the vector and checks no bounds: it follows later changes to the bytes, and
// callers depend on the length already verified.
std::string_view field(const std::vector<std::uint8_t>& bytes, std::size_t at, std::size_t size) {
  return {reinterpret_cast<const char*>(bytes.data()) + at, size};
}

// Goes from the highest byte down, shifting as it goes: bytes 0, 1 and then six zeros give 1 at
// index 1, then 1 << 8 | 0 = 256.
std::uint64_t little_endian(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  std::uint64_t value = 0;
  for (std::size_t i = 8; i-- > 0;) value = value << 8 | bytes[at + i];
  return value;
}

}  // namespace

// Each text is a predicate, to be put after the name of the file it concerns.
std::string_view describe(SecretKeyError error) {
  switch (error) {
    case SecretKeyError::kMalformed:
      return "is not a minisign secret key";
    case SecretKeyError::kNeedsPassword:
      return "is kept under a password, and none was given";
    case SecretKeyError::kWrongPassword:
      return "does not open with that password (or the file is damaged)";
    case SecretKeyError::kCryptoUnavailable:
      return "could not be opened: libsodium refused to work";
  }
  return "could not be read";
}

// Copies the second half of the secret rather than deriving it from the seed, so it relies on the
// consistency check made in parsing.
std::array<std::uint8_t, updates::kEd25519PublicKeyBytes> SecretKey::public_key() const {
  std::array<std::uint8_t, updates::kEd25519PublicKeyBytes> key{};
  crypto_sign_ed25519_sk_to_pk(key.data(), secret.data());
  return key;
}

// Text that does not decode also gives false; parse_secret_key then reports it as malformed
// without a password being asked for.
bool is_password_protected(std::string_view file_text) {
  const auto bytes = key_bytes(file_text);
  return bytes && field(*bytes, 2, 2) == kScrypt;
}

std::expected<SecretKey, SecretKeyError> parse_secret_key(
    std::string_view file_text, std::optional<std::string_view> password) {
  auto bytes = key_bytes(file_text);
  if (!bytes || field(*bytes, 0, 2) != kSignatureAlgorithm ||
      field(*bytes, 4, 2) != kChecksumAlgorithm) {
    return std::unexpected(SecretKeyError::kMalformed);
  }
  // Read before the key's bytes are wiped.
  const std::string_view derivation_field = field(*bytes, 2, 2);
  const bool with_password = derivation_field == kScrypt;
  const bool without_password = derivation_field == kNoDerivation;
  if (with_password) {
    // Only an absent password counts as none; an empty one is tried like any other.
    if (!password) return std::unexpected(SecretKeyError::kNeedsPassword);
    std::array<std::uint8_t, kProtectedBytes> stream{};
    if (crypto_pwhash_scryptsalsa208sha256(
            stream.data(), stream.size(), password->data(), password->size(),
            bytes->data() + kSaltAt, little_endian(*bytes, kOpsLimitAt),
            static_cast<std::size_t>(little_endian(*bytes, kMemLimitAt))) != 0) {
      return std::unexpected(SecretKeyError::kCryptoUnavailable);
    }
    // XOR undoes itself, so the same stream that hid the bytes reveals them. A wrong password is
    // not noticed here: it yields garbage that the checks below reject.
    for (std::size_t i = 0; i < kProtectedBytes; ++i) (*bytes)[kProtectedAt + i] ^= stream[i];
    sodium_memzero(stream.data(), stream.size());
  } else if (!without_password) {
    return std::unexpected(SecretKeyError::kMalformed);
  }

  SecretKey key;
  const std::uint8_t* at = bytes->data() + kProtectedAt;
  std::copy_n(at, updates::kKeyIdBytes, key.key_id.begin());
  std::copy_n(at + updates::kKeyIdBytes, kEd25519SecretKeyBytes, key.secret.begin());
  // The checksum covers what minisign hashes: the algorithm, the key id and the secret key.
  std::array<std::uint8_t, kChecksumBytes> checksum{};
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, checksum.size());
  crypto_generichash_update(&state, bytes->data(), kSignatureAlgorithm.size());
  crypto_generichash_update(&state, key.key_id.data(), key.key_id.size());
  crypto_generichash_update(&state, key.secret.data(), key.secret.size());
  crypto_generichash_final(&state, checksum.data(), checksum.size());
  const std::uint8_t* stored = at + updates::kKeyIdBytes + kEd25519SecretKeyBytes;
  // minisign 0.11 leaves the checksum of a key kept without a password zero.
  const bool unchecked = without_password && std::all_of(stored, stored + kChecksumBytes,
                                                         [](std::uint8_t b) { return b == 0; });
  // The comparison takes the same time wherever the bytes differ. It must come before the wipe,
  // since the stored checksum lies in the wiped buffer.
  const bool intact = unchecked || sodium_memcmp(checksum.data(), stored, kChecksumBytes) == 0;
  sodium_memzero(bytes->data(), bytes->size());
  // Whatever the checksum says, the key's second half must be the public key of its first (the
  // seed): a key that is not one would sign what nothing verifies.
  std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> derived{};
  std::array<std::uint8_t, crypto_sign_SECRETKEYBYTES> rebuilt{};
  // Reads only the first 32 bytes of the secret, the seed, and rebuilds both halves from it. This
  // also tests a key whose checksum was left zero.
  crypto_sign_seed_keypair(derived.data(), rebuilt.data(), key.secret.data());
  const bool consistent = sodium_memcmp(rebuilt.data(), key.secret.data(), rebuilt.size()) == 0;
  sodium_memzero(rebuilt.data(), rebuilt.size());
  if (!intact || !consistent) {
    sodium_memzero(key.secret.data(), key.secret.size());
    return std::unexpected(with_password ? SecretKeyError::kWrongPassword
                                         : SecretKeyError::kMalformed);
  }
  return key;
}

std::string channel_trusted_comment(std::int64_t timestamp, std::string_view name) {
  // Tabs separate the fields: 1700000000 and "setup.exe" give timestamp:1700000000, file:setup.exe
  // and hashed.
  return "timestamp:" + std::to_string(timestamp) + "\tfile:" + std::string(name) + "\thashed";
}

std::string sign_file(const SecretKey& key, std::span<const std::uint8_t> file,
                      std::string_view trusted_comment) {
  updates::FileDigest digest;
  digest.update(file);
  const updates::Digest hashed = digest.finish();

  // "ED", the key id, then the signature of the digest.
  std::vector<std::uint8_t> signature{'E', 'D'};
  signature.insert(signature.end(), key.key_id.begin(), key.key_id.end());
  std::array<std::uint8_t, crypto_sign_BYTES> over_file{};
  crypto_sign_detached(over_file.data(), nullptr, hashed.data(), hashed.size(), key.secret.data());
  signature.insert(signature.end(), over_file.begin(), over_file.end());

  // The raw 64-byte signature goes in, without "ED" and the key id, followed by the comment
  // without its "trusted comment: " label. This ties the comment to this one file signature.
  std::vector<std::uint8_t> global_input(over_file.begin(), over_file.end());
  global_input.insert(global_input.end(), trusted_comment.begin(), trusted_comment.end());
  std::array<std::uint8_t, crypto_sign_BYTES> global{};
  crypto_sign_detached(global.data(), nullptr, global_input.data(), global_input.size(),
                       key.secret.data());

  return "untrusted comment: signature from morvane-channel, key " + key_id_text(key.key_id) +
         "\n" + to_base64(signature) + "\ntrusted comment: " + std::string(trusted_comment) + "\n" +
         to_base64(global) + "\n";
}

std::string to_base64(std::span<const std::uint8_t> bytes) {
  // The encoded length counts a terminating zero, which libsodium writes and the resize cuts off:
  // three bytes take a buffer of five and leave four characters.
  std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  text.resize(std::strlen(text.c_str()));
  return text;
}

std::string to_base64(std::string_view text) {
  return to_base64(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::string key_id_text(const updates::KeyId& id) {
  constexpr std::string_view kHex = "0123456789ABCDEF";
  std::string text;
  // Bytes are reversed but each keeps its high digit first: 01 02 03 04 05 06 07 08 becomes
  // 0807060504030201.
  for (std::size_t i = id.size(); i-- > 0;) {
    text += kHex[id[i] >> 4];
    text += kHex[id[i] & 0xF];
  }
  return text;
}

}  // namespace morvane::channel
