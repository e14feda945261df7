/*
 * Pins down how a window's wanted size is cut to the screen's work area less the frame, with the
 * least size winning over both, first on a table of made-up cases and then on the program's real
 * window specs.
 */
#include "platform/window_size.hpp"

#include <gtest/gtest.h>

#include "app/config.hpp"
#include "workspace/workspace_window.hpp"

namespace morvane {
namespace {

using platform::Size;

platform::WindowSpec sized(int width, int height, int min_width, int min_height) {
  platform::WindowSpec spec;
  spec.width = width;
  spec.height = height;
  spec.min_width = min_width;
  spec.min_height = min_height;
  return spec;
}

TEST(WindowSize, FitsTheWorkAreaAndKeepsTheLeastSize) {
  const auto workspace = sized(1280, 820, 850, 600);
  struct Row {
    const char* name;
    Size work_area;
    Size frame;
    Size expected;
  };
  // Each side is worked out alone: 900 - 16 = 884 is above 850 and stands, while 620 - 40 = 580 is
  // below 600 and is raised to it. A work-area side of zero or less counts as unknown and leaves
  // the wanted size uncut.
  const Row rows[] = {
      {"a large screen keeps the WindowSpec's size", {1920, 1050}, {}, {1280, 820}},
      {"exactly the size", {1280, 820}, {}, {1280, 820}},
      {"a call-desk laptop, less its panel", {1366, 728}, {}, {1280, 728}},
      {"the frame's own room counts", {1366, 728}, {0, 37}, {1280, 691}},
      {"narrower than the WindowSpec", {1024, 900}, {}, {1024, 820}},
      {"smaller than the least size keeps the least size", {800, 500}, {}, {850, 600}},
      {"a frame pushing below the least size", {900, 620}, {16, 40}, {884, 600}},
      {"no work area known", {0, 0}, {}, {1280, 820}},
      {"one side known", {1000, -1}, {}, {1000, 820}},
      {"a negative frame is no frame", {1366, 728}, {-5, -5}, {1280, 728}},
  };
  for (const auto& row : rows) {
    // A mismatch doesn't stop the loop, so the row's name tells which cases failed.
    EXPECT_EQ(platform::fit_to_work_area(workspace, row.work_area, row.frame), row.expected)
        << row.name;
  }
}

TEST(WindowSize, TheProgramsWindowsFitACommonLaptopScreen) {
  // 1366 x 768 with a 40-pixel panel, the most common small screen of a call desk.
  const Size laptop{1366, 728};
  const struct {
    const char* name;
    platform::WindowSpec spec;
  } windows[] = {{"settings", app::desktop_window_spec()},
                 {"workspace", workspace::workspace_window_spec()}};
  for (const auto& window : windows) {
    const Size fitted = platform::fit_to_work_area(window.spec, laptop);
    EXPECT_LE(fitted.width, laptop.width) << window.name;
    EXPECT_LE(fitted.height, laptop.height) << window.name;
    // As the least size beats the work area, a spec whose minimum exceeds 1366 x 728 would fail
    // the upper bounds above, not these.
    EXPECT_GE(fitted.width, window.spec.min_width) << window.name;
    EXPECT_GE(fitted.height, window.spec.min_height) << window.name;
  }
}

}  // namespace
}  // namespace morvane
