// The channel's minisign secret key, and signatures made with it as minisign makes them.
//
// A secret-key file is "untrusted comment: <text>\n" and the base64 of: the signature algorithm
// "Ed", the key-derivation algorithm ("Sc" for scrypt, two zero bytes for a key kept without a
// password), the checksum algorithm "B2", the scrypt salt (32 bytes), its operations and memory
// limits (8 bytes each, little-endian), then the key id (8 bytes), the Ed25519 secret key
// (64 bytes) and a BLAKE2b-256 checksum of "Ed", key id and secret key (32 bytes); with a
// password, the last 104 bytes are XORed with an scrypt stream of the password.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "updates/minisign.hpp"

namespace morvane::channel {

inline constexpr std::size_t kEd25519SecretKeyBytes = 64;

enum class SecretKeyError {
  kMalformed,          // not a minisign secret-key file of an Ed25519 key
  kNeedsPassword,      // the key is kept under a password and none was given
  kWrongPassword,      // the checksum does not match: a wrong password, or a damaged file
  kCryptoUnavailable,  // libsodium could not be initialised, or scrypt refused its limits
};

[[nodiscard]] std::string_view describe(SecretKeyError error);

struct SecretKey {
  updates::KeyId key_id{};
  // libsodium's form: the seed followed by the public key.
  std::array<std::uint8_t, kEd25519SecretKeyBytes> secret{};

  [[nodiscard]] std::array<std::uint8_t, updates::kEd25519PublicKeyBytes> public_key() const;
};

// Whether the file is kept under a password (so that the caller asks for one only then).
[[nodiscard]] bool is_password_protected(std::string_view file_text);

[[nodiscard]] std::expected<SecretKey, SecretKeyError> parse_secret_key(
    std::string_view file_text, std::optional<std::string_view> password);

// The trusted comment the program requires of a channel's installer: minisign's own default for a
// prehashed signature, naming the file. `name` holds no tab or line break.
[[nodiscard]] std::string channel_trusted_comment(std::int64_t timestamp, std::string_view name);

// A prehashed ("ED") minisign signature file of `file`: Ed25519 over its BLAKE2b-512 digest, and
// the global signature over that signature followed by `trusted_comment`. `trusted_comment` holds
// no line break.
[[nodiscard]] std::string sign_file(const SecretKey& key, std::span<const std::uint8_t> file,
                                    std::string_view trusted_comment);

// Standard base64 with padding, as the manifest carries a signature file.
[[nodiscard]] std::string to_base64(std::span<const std::uint8_t> bytes);
[[nodiscard]] std::string to_base64(std::string_view text);

// The key id as minisign prints it: sixteen upper-case hex digits, last byte first.
[[nodiscard]] std::string key_id_text(const updates::KeyId& id);

}  // namespace morvane::channel
