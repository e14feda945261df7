// Fuzzes the channel tool's reader of a minisign secret-key file: it must never crash, and a key
// it accepts must sign what its own public key verifies. No password is given, so a key kept
// under one is refused before scrypt could be asked for any memory the file names.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "secret_key.hpp"
#include "updates/minisign.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)morvane::channel::is_password_protected(text);
  const auto key = morvane::channel::parse_secret_key(text, std::nullopt);
  if (!key) return 0;
  const auto public_key = key->public_key();
  std::string line{'E', 'd'};
  line.append(reinterpret_cast<const char*>(key->key_id.data()), key->key_id.size());
  line.append(reinterpret_cast<const char*>(public_key.data()), public_key.size());
  const std::string file =
      "untrusted comment: fuzz\n" + morvane::channel::to_base64(std::string_view(line)) + "\n";
  const std::string signature = morvane::channel::sign_file(
      *key, std::span(data, size), morvane::channel::channel_trusted_comment(0, "fuzz.bin"));
  if (!morvane::updates::verify_minisign(std::span(data, size),
                                         morvane::channel::to_base64(std::string_view(signature)),
                                         morvane::channel::to_base64(std::string_view(file)))) {
    std::abort();
  }
  return 0;
}
