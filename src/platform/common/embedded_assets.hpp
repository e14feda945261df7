// The packaged page, compressed with Brotli at build time, and the window icon.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace morvane::platform::common {

struct EmbeddedAsset {
  std::string_view path;
  std::string_view content_type;
  const unsigned char* brotli;
  std::size_t size;
};

extern const std::array<EmbeddedAsset, 4> kEmbeddedAssets;
extern const std::span<const unsigned char> kWindowIconPng;
// The page for a workspace out of reach, with the styles inside it; not one of the files served.
extern const EmbeddedAsset kUnreachablePage;
// sha256 of the page script, as hex; the served policy lists it as a script source.
extern const std::string_view kScriptHashHex;

}  // namespace morvane::platform::common
