/*
 * Reads minisign key and signature files and checks installers against them, with libsodium doing
 * the cryptography. Text goes through strict base64 decoding, a line splitter and a fixed-layout
 * binary line before it becomes a key or a signature. The verifying entry points all end in one
 * `verify`, which makes two Ed25519 checks in turn and stops at the first failure; they differ in
 * where the key and digest come from and in whether the trusted comment is handed back. FileDigest
 * keeps libsodium's hash state in its own bytes and must see its updates before its single finish.
 */
#include "updates/minisign.hpp"

#include <sodium.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <optional>
#include <vector>

namespace morvane::updates {
namespace {

// The closing space is part of both prefixes, so a line that ends at the colon is refused while an
// empty comment after the space is accepted.
constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
constexpr std::size_t kAlgorithmBytes = 2;
// This name and the legacy one differ only in the case of the second letter, so they must be
// compared case-sensitively.
constexpr std::string_view kPrehashedAlgorithm = "ED";
constexpr std::string_view kLegacyAlgorithm = "Ed";
// The public key's algorithm names the key type, which is the same for both signature forms.
constexpr std::string_view kKeyAlgorithm = "Ed";

// The header spells these sizes out without including libsodium; a mismatch stops the build here
// instead of overrunning a buffer in the calls below.
static_assert(kDigestBytes == crypto_generichash_BYTES_MAX);
static_assert(kEd25519PublicKeyBytes == crypto_sign_PUBLICKEYBYTES);
static_assert(kEd25519SignatureBytes == crypto_sign_BYTES);

// Bytes above 0x7f fall in none of these ranges, whether char is signed or not. "=" is left out
// too, as the caller strips the padding first.
bool is_base64_character(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/';
}

// Canonical standard base64 with padding, nothing else (no spaces, no line breaks).
std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
  // libsodium's decoder takes some bytes above 0x7f for letters of the alphabet, so the alphabet
  // is checked here first; libsodium then checks padding, length and the unused low bits.
  std::string_view body = text;
  // At most two "=" come off, the most that padding can hold; a third stays in `body` and fails
  // the alphabet test.
  for (int i = 0; i < 2 && body.ends_with('='); ++i) body.remove_suffix(1);
  if (!std::all_of(body.begin(), body.end(), is_base64_character)) return std::nullopt;
  // Four characters carry three bytes, and the extra three cover a length that the division rounds
  // down: 88 characters get 69 bytes of room and decode to at most 66.
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  // Given an end pointer, libsodium reports where it stopped instead of failing on leftover
  // characters, so success also requires that it reached the end of the text.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

// The exact size is settled here once, so callers can cut the array at fixed offsets without
// further bounds checks.
template <std::size_t N>
std::optional<std::array<std::uint8_t, N>> decode_exact(std::string_view text) {
  const auto bytes = decode_base64(text);
  if (!bytes || bytes->size() != N) return std::nullopt;
  std::array<std::uint8_t, N> out{};
  std::copy(bytes->begin(), bytes->end(), out.begin());
  return out;
}

// Splits a file into exactly `count` lines ending in "\n", the last one's optional; a line more
// or less, even an empty one, is refused.
std::optional<std::vector<std::string_view>> split_lines(std::string_view text, std::size_t count) {
  if (text.find('\r') != std::string_view::npos || text.find('\0') != std::string_view::npos) {
    return std::nullopt;
  }
  // Only one final newline is dropped: "a\nb\n\n" becomes "a\nb\n", which splits into "a", "b" and
  // an empty third line, and so fails a count of two.
  if (text.ends_with('\n')) text.remove_suffix(1);
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) break;
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  // What follows the last newline counts as a line even when empty, so an empty text yields one
  // line, not none.
  lines.push_back(text.substr(start));
  if (lines.size() != count) return std::nullopt;
  return lines;
}

// The view borrows the decoded bytes, which must outlive it; the parsers copy whatever they keep
// into their own strings and arrays.
std::string_view as_text(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The binary line of a file: a two-byte algorithm, the key id, then `N` bytes of key or signature.
template <std::size_t N>
struct BinaryLine {
  std::array<char, kAlgorithmBytes> algorithm{};
  KeyId key_id{};
  std::array<std::uint8_t, N> payload{};

  [[nodiscard]] bool is(std::string_view name) const {
    return std::string_view(algorithm.data(), algorithm.size()) == name;
  }
};

template <std::size_t N>
std::optional<BinaryLine<N>> read_binary_line(std::string_view line) {
  // A key line must decode to 2 + 8 + 32 = 42 bytes and a signature line to 2 + 8 + 64 = 74, so
  // the three copies below stay within the array.
  const auto raw = decode_exact<kAlgorithmBytes + kKeyIdBytes + N>(line);
  if (!raw) return std::nullopt;
  BinaryLine<N> out;
  std::copy_n(raw->begin(), kAlgorithmBytes, out.algorithm.begin());
  std::copy_n(raw->begin() + kAlgorithmBytes, kKeyIdBytes, out.key_id.begin());
  std::copy_n(raw->begin() + kAlgorithmBytes + kKeyIdBytes, N, out.payload.begin());
  return out;
}

// Valid only once the constructor has created the state inside the array; std::launder is what
// turns a pointer to the raw bytes into one to that object.
crypto_generichash_state* digest_state(std::array<unsigned char, 384>& storage) {
  return std::launder(reinterpret_cast<crypto_generichash_state*>(storage.data()));
}

// Verifies after both files have been read. `digest` is computed from `file` when it is not given
// and the signature needs it.
std::expected<std::string, SignatureError> verify(std::span<const std::uint8_t> file,
                                                  const Digest* digest,
                                                  std::string_view signature_b64,
                                                  const MinisignPublicKey* key) {
  // Repeated calls are fine: libsodium returns 1 when it is already initialised, so only a
  // negative result is a failure.
  if (sodium_init() < 0) return std::unexpected(SignatureError::kCryptoUnavailable);
  const auto signature_file = decode_base64(signature_b64);
  if (!signature_file) return std::unexpected(SignatureError::kMalformedSignature);
  const auto signature = parse_signature(as_text(*signature_file));
  if (!signature) return std::unexpected(signature.error());
  // The id is a label, not proof. A different one gets its own error before the file is read,
  // while a matching one still leaves the decision to the Ed25519 checks.
  if (signature->key_id != key->key_id) return std::unexpected(SignatureError::kKeyMismatch);

  std::span<const std::uint8_t> message = file;
  // Declared outside the branch because `message` may point into it until the check below has run.
  Digest own_digest{};
  if (signature->algorithm == SignatureAlgorithm::kPrehashed) {
    // Null comes only from the overload that takes no digest; the whole file is then hashed as one
    // chunk.
    if (digest == nullptr) {
      FileDigest whole;
      whole.update(file);
      own_digest = whole.finish();
      digest = &own_digest;
    }
    message = *digest;
  }
  if (crypto_sign_verify_detached(signature->signature.data(), message.data(), message.size(),
                                  key->key.data()) != 0) {
    return std::unexpected(SignatureError::kBadSignature);
  }

  // The trusted comment is bound to this very signature, so neither can be swapped on its own.
  std::vector<std::uint8_t> signed_comment(signature->signature.begin(),
                                           signature->signature.end());
  // The order is fixed by the format: 64 signature bytes, then the comment without its prefix, so
  // a comment of 20 bytes makes a message of 84.
  signed_comment.insert(signed_comment.end(), signature->trusted_comment.begin(),
                        signature->trusted_comment.end());
  if (crypto_sign_verify_detached(signature->global_signature.data(), signed_comment.data(),
                                  signed_comment.size(), key->key.data()) != 0) {
    return std::unexpected(SignatureError::kBadTrustedComment);
  }
  return signature->trusted_comment;
}

std::expected<void, SignatureError> without_comment(
    const std::expected<std::string, SignatureError>& verified) {
  if (!verified) return std::unexpected(verified.error());
  return {};
}

}  // namespace

std::expected<MinisignPublicKey, SignatureError> parse_public_key(std::string_view text) {
  constexpr auto kMalformed = SignatureError::kMalformedPublicKey;
  const auto lines = split_lines(text, 2);
  // The count is tested first, so indexing the lines is in range.
  if (!lines || !(*lines)[0].starts_with(kUntrustedPrefix)) return std::unexpected(kMalformed);
  const auto line = read_binary_line<kEd25519PublicKeyBytes>((*lines)[1]);
  if (!line || !line->is(kKeyAlgorithm)) return std::unexpected(kMalformed);
  MinisignPublicKey key;
  key.untrusted_comment = (*lines)[0].substr(kUntrustedPrefix.size());
  key.key_id = line->key_id;
  key.key = line->payload;
  return key;
}

std::expected<MinisignPublicKey, SignatureError> parse_public_key_base64(
    std::string_view public_key_b64) {
  const auto key_file = decode_base64(public_key_b64);
  if (!key_file) return std::unexpected(SignatureError::kMalformedPublicKey);
  return parse_public_key(as_text(*key_file));
}

std::expected<MinisignSignature, SignatureError> parse_signature(std::string_view text) {
  constexpr auto kMalformed = SignatureError::kMalformedSignature;
  const auto lines = split_lines(text, 4);
  if (!lines || !(*lines)[0].starts_with(kUntrustedPrefix) ||
      !(*lines)[2].starts_with(kTrustedPrefix)) {
    return std::unexpected(kMalformed);
  }
  const auto line = read_binary_line<kEd25519SignatureBytes>((*lines)[1]);
  const auto global = decode_exact<kEd25519SignatureBytes>((*lines)[3]);
  // Both binary lines must have the right form before the algorithm is looked at, so an unknown
  // algorithm is reported only for an otherwise well-formed file.
  if (!line || !global) return std::unexpected(kMalformed);
  MinisignSignature signature;
  if (line->is(kPrehashedAlgorithm)) {
    signature.algorithm = SignatureAlgorithm::kPrehashed;
  } else if (line->is(kLegacyAlgorithm)) {
    signature.algorithm = SignatureAlgorithm::kLegacy;
  } else {
    return std::unexpected(SignatureError::kUnsupportedAlgorithm);
  }
  signature.untrusted_comment = (*lines)[0].substr(kUntrustedPrefix.size());
  signature.key_id = line->key_id;
  signature.signature = line->payload;
  signature.trusted_comment = (*lines)[2].substr(kTrustedPrefix.size());
  signature.global_signature = *global;
  return signature;
}

FileDigest::FileDigest() {
  // The header can only reserve room for the opaque state; these two checks prove that its 384
  // bytes and 64-byte alignment are enough for the real type.
  static_assert(sizeof(crypto_generichash_state) <= sizeof(state_));
  static_assert(alignof(crypto_generichash_state) <= 64);
  // Initialising libsodium picks its fastest BLAKE2b for this processor; without it the portable
  // one runs. A failure cannot make the digest wrong, only slower to compute.
  [[maybe_unused]] const int ready = sodium_init();
  new (state_.data()) crypto_generichash_state;
  // A null key of length zero selects unkeyed BLAKE2b. The output length is mixed into the hash
  // from the start, so it must be the same 64 bytes that `finish` asks for.
  if (crypto_generichash_init(digest_state(state_), nullptr, 0, kDigestBytes) != 0) std::abort();
}

void FileDigest::update(std::span<const std::uint8_t> bytes) {
  if (finished_) std::abort();
  if (crypto_generichash_update(digest_state(state_), bytes.data(), bytes.size()) != 0) {
    std::abort();
  }
}

Digest FileDigest::finish() {
  if (finished_) std::abort();
  finished_ = true;
  Digest digest{};
  if (crypto_generichash_final(digest_state(state_), digest.data(), digest.size()) != 0) {
    std::abort();
  }
  return digest;
}

std::expected<void, SignatureError> verify_minisign(std::span<const std::uint8_t> file,
                                                    const Digest& digest,
                                                    std::string_view signature_b64,
                                                    std::string_view public_key_b64) {
  // The key is read first, so when both texts are malformed the error names the key.
  const auto key = parse_public_key_base64(public_key_b64);
  if (!key) return std::unexpected(key.error());
  return without_comment(verify(file, &digest, signature_b64, &*key));
}

std::expected<void, SignatureError> verify_minisign(std::span<const std::uint8_t> file,
                                                    const Digest& digest,
                                                    std::string_view signature_b64,
                                                    const MinisignPublicKey& public_key) {
  return without_comment(verify(file, &digest, signature_b64, &public_key));
}

std::expected<std::string, SignatureError> verified_trusted_comment(
    std::span<const std::uint8_t> file, const Digest& digest, std::string_view signature_b64,
    const MinisignPublicKey& public_key) {
  return verify(file, &digest, signature_b64, &public_key);
}

std::expected<void, SignatureError> verify_minisign(std::span<const std::uint8_t> file,
                                                    std::string_view signature_b64,
                                                    std::string_view public_key_b64) {
  const auto key = parse_public_key_base64(public_key_b64);
  if (!key) return std::unexpected(key.error());
  return without_comment(verify(file, nullptr, signature_b64, &*key));
}

}  // namespace morvane::updates
