// Base64 as the update channel carries minisign files: the standard alphabet with padding unless
// a test asks for another form.
#pragma once

#include <sodium.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace morvane::test_support {

inline std::string base64(std::span<const std::uint8_t> bytes,
                          int variant = sodium_base64_VARIANT_ORIGINAL) {
  std::string out(sodium_base64_encoded_len(bytes.size(), variant), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), variant);
  out.pop_back();  // the terminating NUL
  return out;
}

inline std::string base64(std::string_view text, int variant = sodium_base64_VARIANT_ORIGINAL) {
  return base64({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, variant);
}

}  // namespace morvane::test_support
