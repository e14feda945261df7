/*
 * Checks how the OpenGL renderer's name decides between accelerated and software rendering, and
 * how the two paths are spelt as text. One table holds all the cases, each a name with the path
 * expected for it.
 */
#include "platform/rendering_path.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace morvane::platform {
namespace {

// Renderer names as drivers report them (GL_RENDERER).
TEST(RenderingPath, ASoftwareRasteriserOrNoOpenGlIsTheSoftwarePath) {
  using enum RenderingPath;
  struct Row {
    const char* name;
    // No value means that there is no OpenGL at all, which is distinct from a renderer with an
    // empty name; both lead to software.
    std::optional<std::string_view> renderer;
    RenderingPath path;
  };
  // The accelerated rows hold words that must not decide alone: "Mesa" also appears in the old
  // software rasteriser's name, and the AMD name mentions LLVM just as llvmpipe's does. The
  // upper-case row needs a comparison that ignores case.
  const Row rows[] = {
      {"Intel through Mesa", "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", kAccelerated},
      {"AMD through Mesa", "AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)",
       kAccelerated},
      {"NVIDIA's driver", "NVIDIA GeForce RTX 3060/PCIe/SSE2", kAccelerated},
      {"a virtual machine's GPU", "virgl (Intel(R) UHD Graphics 620)", kAccelerated},
      {"llvmpipe", "llvmpipe (LLVM 15.0.6, 256 bits)", kSoftware},
      {"softpipe", "softpipe", kSoftware},
      {"the old software rasteriser", "Mesa DRI Software Rasterizer", kSoftware},
      {"swrast", "swrast", kSoftware},
      {"SwiftShader", "Google SwiftShader", kSoftware},
      {"SwiftShader behind ANGLE",
       "ANGLE (Google, Vulkan 1.3.0 (SwiftShader Device (Subzero) (0x0000C0DE)), SwiftShader "
       "driver)",
       kSoftware},
      {"Windows' basic render driver", "Microsoft Basic Render Driver", kSoftware},
      {"upper case", "LLVMPIPE (LLVM 15.0.6, 256 bits)", kSoftware},
      {"an empty name", "", kSoftware},
      {"no OpenGL on the display", std::nullopt, kSoftware},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(choose_rendering_path(row.renderer), row.path) << row.name;
  }
  EXPECT_EQ(rendering_path_name(kSoftware), "software");
  EXPECT_EQ(rendering_path_name(kAccelerated), "accelerated");
}

}  // namespace
}  // namespace morvane::platform
