/*
 * Decides from the OpenGL renderer's name whether pages are drawn with or without GPU compositing.
 * The name is lowered once, then searched for each known software rasteriser.
 */
#include "platform/rendering_path.hpp"

#include <algorithm>
#include <array>
#include <string>

namespace morvane::platform {
namespace {

// Lower case; found anywhere in the renderer's name ("llvmpipe (LLVM 15.0.6, 256 bits)",
// "Google SwiftShader", "ANGLE (Google, Vulkan 1.3.0 (SwiftShader Device ...))").
constexpr std::array<std::string_view, 6> kSoftwareRasterisers{
    "llvmpipe", "softpipe", "swrast", "software rasterizer", "swiftshader", "basic render driver",
};

// Changes only A to Z, whatever the locale; other bytes, UTF-8 sequences included, pass through
// untouched.
std::string lower_ascii(std::string_view text) {
  std::string lower(text);
  std::ranges::transform(lower, lower.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return lower;
}

}  // namespace

RenderingPath choose_rendering_path(std::optional<std::string_view> gl_renderer) {
  if (!gl_renderer || gl_renderer->empty()) return RenderingPath::kSoftware;
  const std::string name = lower_ascii(*gl_renderer);
  // One marker anywhere is enough: "Mesa Intel(R) UHD Graphics 620" contains none and stays
  // accelerated, while "llvmpipe (LLVM 15.0.6, 256 bits)" matches the first.
  const bool software = std::ranges::any_of(kSoftwareRasterisers, [&](std::string_view marker) {
    return name.find(marker) != std::string::npos;
  });
  return software ? RenderingPath::kSoftware : RenderingPath::kAccelerated;
}

// Returns views of string literals, which stay valid for the whole run.
std::string_view rendering_path_name(RenderingPath path) {
  return path == RenderingPath::kSoftware ? "software" : "accelerated";
}

}  // namespace morvane::platform
