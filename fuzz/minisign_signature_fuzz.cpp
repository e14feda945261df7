// Fuzzes the minisign signature reader on the decoded file text. What it accepts must be a file the
// format allows, written back byte for byte, of one of the two algorithms; its comments hold no
// line end or NUL. A refusal is either a malformed file or an algorithm other than the two.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "minisign_file_text.hpp"
#include "updates/minisign.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using morvane::updates::SignatureError;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto signature = morvane::updates::parse_signature(text);
  if (!signature) {
    if (signature.error() != SignatureError::kMalformedSignature &&
        signature.error() != SignatureError::kUnsupportedAlgorithm) {
      std::abort();
    }
    return 0;
  }
  constexpr std::string_view kLineBreaks("\r\n\0", 3);
  if (signature->untrusted_comment.find_first_of(kLineBreaks) != std::string::npos ||
      signature->trusted_comment.find_first_of(kLineBreaks) != std::string::npos) {
    std::abort();
  }
  if (!morvane::fuzz::same_file(text, morvane::fuzz::written(*signature))) std::abort();
  return 0;
}
