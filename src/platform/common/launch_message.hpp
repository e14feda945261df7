// What a later launch of the program hands to the instance already running: its arguments and
// its working folder, as one message of bytes. Each backend carries the message its own way (a
// Unix-domain socket, a window message); the message itself is the same everywhere.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::platform::common {

struct Launch {
  std::vector<std::string> args;  // after the program's own name
  std::string cwd;
  bool operator==(const Launch&) const = default;
};

inline constexpr std::size_t kMaxLaunchBytes = 64 * 1024;

// The bytes of one hand-over. A launch too long for one message keeps its folder and as many of
// its leading arguments as fit. Threads: any.
[[nodiscard]] std::string encode_launch(const Launch& launch);
// Exactly one whole message, or nothing. Threads: any.
[[nodiscard]] std::optional<Launch> decode_launch(std::string_view bytes);

}  // namespace morvane::platform::common
