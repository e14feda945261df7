// Fuzzes semantic-version parsing and order: the order must be a total order consistent with
// itself (antisymmetric, reflexive equality), whatever two versions the input splits into.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "updates/version.hpp"

using morvane::updates::compare;
using morvane::updates::is_newer;
using morvane::updates::parse_version;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\n');
  const auto a = parse_version(input.substr(0, split));
  if (!a || split == std::string_view::npos) return 0;
  if (compare(*a, *a) != 0 || is_newer(*a, *a)) std::abort();
  const auto b = parse_version(input.substr(split + 1));
  if (!b) return 0;
  const auto ab = compare(*a, *b);
  const auto ba = compare(*b, *a);
  if ((ab < 0) != (ba > 0) || (ab == 0) != (ba == 0)) std::abort();
  if (is_newer(*a, *b) != (ab > 0)) std::abort();
  return 0;
}
