#include "platform/common/launch_message.hpp"

#include <algorithm>
#include <cstdint>

namespace morvane::platform::common {
namespace {

// A launch without a token; one with a token, whose second field is the token.
constexpr std::string_view kMagic = "MVL1";
constexpr std::string_view kMagicWithToken = "MVL2";

// Lowest byte first on every machine: 258 goes out as 02 01 00 00.
void put_u32(std::string& out, std::size_t value) {
  for (int shift = 0; shift < 32; shift += 8) {
    out.push_back(static_cast<char>((value >> shift) & 0xffU));
  }
}

std::optional<std::uint32_t> take_u32(std::string_view& in) {
  if (in.size() < 4) return std::nullopt;
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) {
    // Without the unsigned cast, a byte above 0x7f could sign-extend and overwrite the higher
    // bits.
    value = (value << 8) | static_cast<unsigned char>(in[static_cast<std::size_t>(i)]);
  }
  in.remove_prefix(4);
  return value;
}

}  // namespace

bool is_activation_token(std::string_view token) {
  if (token.empty() || token.size() > kMaxActivationTokenBytes) return false;
  return std::ranges::all_of(token, [](char c) { return c > ' ' && c < '\x7f'; });
}

std::string encode_launch(const Launch& launch) {
  const bool with_token = is_activation_token(launch.activation_token);
  std::string out(with_token ? kMagicWithToken : kMagic);
  const std::size_t count_at = out.size();
  put_u32(out, 0);
  std::size_t count = 0;
  // `room` is kept free for what must follow.
  auto add = [&](std::string_view field, std::size_t room = 0) {
    if (out.size() + 4 + field.size() + room > kMaxLaunchBytes) return false;
    put_u32(out, field.size());
    out.append(field);
    ++count;
    return true;
  };
  const std::size_t token_room = with_token ? 4 + launch.activation_token.size() : 0;
  // A folder too long for a message is a broken launch; it goes without one, never without its
  // token, which is bounded well below a message.
  if (!add(launch.cwd, token_room)) add("");
  if (with_token) add(launch.activation_token);
  for (const auto& arg : launch.args) {
    if (!add(arg)) break;
  }
  std::string counted;
  put_u32(counted, count);
  out.replace(count_at, 4, counted);
  return out;
}

std::optional<Launch> decode_launch(std::string_view bytes) {
  if (bytes.size() > kMaxLaunchBytes) return std::nullopt;
  const bool with_token = bytes.starts_with(kMagicWithToken);
  if (!with_token && !bytes.starts_with(kMagic)) return std::nullopt;
  bytes.remove_prefix(kMagic.size());
  const auto count = take_u32(bytes);
  if (!count || *count < (with_token ? 2U : 1U)) return std::nullopt;
  Launch launch;
  for (std::uint32_t i = 0; i < *count; ++i) {
    const auto length = take_u32(bytes);
    if (!length || *length > bytes.size()) return std::nullopt;
    std::string field(bytes.substr(0, *length));
    bytes.remove_prefix(*length);
    if (i == 0) {
      launch.cwd = std::move(field);
    } else if (i == 1 && with_token) {
      // Only a real token is sent with the other mark: anything else is not this program's.
      if (!is_activation_token(field)) return std::nullopt;
      launch.activation_token = std::move(field);
    } else {
      launch.args.push_back(std::move(field));
    }
  }
  if (!bytes.empty()) return std::nullopt;
  return launch;
}

}  // namespace morvane::platform::common
