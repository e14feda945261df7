/*
 * Packs a launch into one string of bytes and unpacks it again. The layout is a fixed tag, a
 * four-byte field count, then each field as a four-byte length and its bytes, the working folder
 * first and the arguments after it. Both directions hold to the same size limit.
 */
#include "platform/common/launch_message.hpp"

#include <cstdint>

namespace morvane::platform::common {
namespace {

constexpr std::string_view kMagic = "MVL1";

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

std::string encode_launch(const Launch& launch) {
  std::string out(kMagic);
  const std::size_t count_at = out.size();
  // Holds the place of the count, which is known only after the fields are added.
  put_u32(out, 0);
  std::size_t count = 0;
  auto add = [&](std::string_view field) {
    if (out.size() + 4 + field.size() > kMaxLaunchBytes) return false;
    put_u32(out, field.size());
    out.append(field);
    ++count;
    return true;
  };
  // A folder too long for a message is a broken launch; it goes without one.
  if (!add(launch.cwd)) add("");
  for (const auto& arg : launch.args) {
    if (!add(arg)) break;
  }
  std::string counted;
  put_u32(counted, count);
  out.replace(count_at, 4, counted);
  return out;
}

std::optional<Launch> decode_launch(std::string_view bytes) {
  if (bytes.size() > kMaxLaunchBytes || !bytes.starts_with(kMagic)) return std::nullopt;
  bytes.remove_prefix(kMagic.size());
  const auto count = take_u32(bytes);
  if (!count || *count == 0) return std::nullopt;
  Launch launch;
  for (std::uint32_t i = 0; i < *count; ++i) {
    const auto length = take_u32(bytes);
    // Checked before the cut, because remove_prefix past the end is undefined.
    if (!length || *length > bytes.size()) return std::nullopt;
    std::string field(bytes.substr(0, *length));
    bytes.remove_prefix(*length);
    if (i == 0) {
      launch.cwd = std::move(field);
    } else {
      launch.args.push_back(std::move(field));
    }
  }
  if (!bytes.empty()) return std::nullopt;
  return launch;
}

}  // namespace morvane::platform::common
