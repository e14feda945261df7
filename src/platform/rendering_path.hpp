// How web views draw on this machine, decided once from what the backend's display reports. A
// web view composites its pages through OpenGL; on a display whose OpenGL is a software
// rasteriser (virtual desktops, remote sessions, thin clients, machines without a usable GPU)
// that path runs the GPU's work on the CPU, and costs more time and memory than drawing without
// it. Where a hardware renderer exists, the accelerated path stays.
#pragma once

#include <optional>
#include <string_view>

namespace morvane::platform {

enum class RenderingPath {
  kAccelerated,  // the web view's own default: compositing through the GPU
  kSoftware,     // no hardware acceleration: pages are drawn on the CPU without compositing
};

// The path for a display whose OpenGL names its renderer `gl_renderer` (GL_RENDERER), or nullopt
// when no OpenGL context could be made on it. A software rasteriser (Mesa's llvmpipe, softpipe
// and swrast, Google's SwiftShader, Microsoft's Basic Render Driver), an empty name or no OpenGL
// at all is the software path; any other renderer is taken for hardware.
[[nodiscard]] RenderingPath choose_rendering_path(std::optional<std::string_view> gl_renderer);

// "accelerated" or "software".
[[nodiscard]] std::string_view rendering_path_name(RenderingPath path);

}  // namespace morvane::platform
