// Fuzzes the hand-over message a later launch sends the running instance (any local process can
// send one): a message that decodes must be the one encoding of what it decodes to, and a
// decoded launch must encode back to itself.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/common/launch_message.hpp"

using morvane::platform::common::decode_launch;
using morvane::platform::common::encode_launch;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto launch = decode_launch(input);
  if (!launch) return 0;
  if (encode_launch(*launch) != input) std::abort();
  return 0;
}
