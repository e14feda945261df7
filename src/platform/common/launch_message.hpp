// What a later launch of the program hands to the instance already running: its arguments, its
// working folder and the leave to raise a window its desktop gave it, as one message of bytes. Each
// backend carries the message its own way (a Unix-domain socket, a window message); the message
// itself is the same everywhere.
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
  // The XDG activation token or X11 startup id the launch was started with; empty for none.
  std::string activation_token = {};
  bool operator==(const Launch&) const = default;
};

inline constexpr std::size_t kMaxLaunchBytes = 64 * 1024;
inline constexpr std::size_t kMaxActivationTokenBytes = 1024;

// Whether `token` can be an activation token: printable ASCII without spaces, as launchers make
// them, and short. Anything else is no token, and the window is asked for without one.
// Threads: any.
[[nodiscard]] bool is_activation_token(std::string_view token);

// The bytes of one hand-over. A launch too long for one message keeps its folder, its token and as
// many of its leading arguments as fit; a token that is_activation_token refuses is left out. A
// launch without a token is sent as a program that knows no tokens sends it, so each version takes
// the other's plain launches. Threads: any.
[[nodiscard]] std::string encode_launch(const Launch& launch);
// Exactly one whole message, or nothing. Threads: any.
[[nodiscard]] std::optional<Launch> decode_launch(std::string_view bytes);

}  // namespace morvane::platform::common
