// Writes the two minisign files back from what the readers made of them, so that a fuzz target can
// hold a reader to the format: whatever it accepts must be exactly what these write.
#pragma once

#include <sodium.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "updates/minisign.hpp"

namespace morvane::fuzz {

template <std::size_t N>
std::string base64_line(const std::array<std::uint8_t, N>& bytes) {
  std::string out(sodium_base64_encoded_len(N, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes.data(), N, sodium_base64_VARIANT_ORIGINAL);
  out.pop_back();  // the terminating NUL
  return out;
}

template <std::size_t N>
std::array<std::uint8_t, 2 + updates::kKeyIdBytes + N> binary_line(
    std::string_view algorithm, const updates::KeyId& key_id,
    const std::array<std::uint8_t, N>& payload) {
  std::array<std::uint8_t, 2 + updates::kKeyIdBytes + N> raw{};
  auto out = raw.begin();
  for (const char c : algorithm.substr(0, 2)) *out++ = static_cast<std::uint8_t>(c);
  for (const std::uint8_t b : key_id) *out++ = b;
  for (const std::uint8_t b : payload) *out++ = b;
  return raw;
}

inline std::string written(const updates::MinisignPublicKey& key) {
  return "untrusted comment: " + key.untrusted_comment + "\n" +
         base64_line(binary_line("Ed", key.key_id, key.key)) + "\n";
}

inline std::string written(const updates::MinisignSignature& signature) {
  const std::string_view algorithm =
      signature.algorithm == updates::SignatureAlgorithm::kPrehashed ? "ED" : "Ed";
  return "untrusted comment: " + signature.untrusted_comment + "\n" +
         base64_line(binary_line(algorithm, signature.key_id, signature.signature)) + "\n" +
         "trusted comment: " + signature.trusted_comment + "\n" +
         base64_line(signature.global_signature) + "\n";
}

// The writers end every line in "\n"; the readers also take a file whose last line has none.
inline bool same_file(std::string_view input, const std::string& written_text) {
  return input == written_text ||
         (!input.ends_with('\n') && written_text == std::string(input) + "\n");
}

}  // namespace morvane::fuzz
