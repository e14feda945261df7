// Fuzzes the minisign public-key reader on the decoded file text. What it accepts must be a file
// the format allows, written back byte for byte; its comment holds no line end or NUL.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "minisign_file_text.hpp"
#include "updates/minisign.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto key = morvane::updates::parse_public_key(text);
  if (!key) {
    if (key.error() != morvane::updates::SignatureError::kMalformedPublicKey) std::abort();
    return 0;
  }
  if (key->untrusted_comment.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
    std::abort();
  }
  if (!morvane::fuzz::same_file(text, morvane::fuzz::written(*key))) std::abort();
  return 0;
}
