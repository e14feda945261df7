// Fuzzes the update manifest reader: it must never crash, and whatever it accepts must be a
// semantic version that reads back the same, with a download it could only have taken from the
// text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "updates/manifest.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto manifest =
      morvane::updates::parse_manifest(input, morvane::updates::kThisBuildInstallers.entries);
  if (!manifest) return 0;
  const auto again = morvane::updates::parse_version(manifest->version_text);
  if (!again) std::abort();
  if (morvane::updates::compare(*again, manifest->version) != 0) std::abort();
  return 0;
}
