/*
 * Clamps a window's width and height independently to the room left inside its frame.
 */
#include "platform/window_size.hpp"

#include <algorithm>

namespace morvane::platform {
namespace {

int fit(int wanted, int least, int room, int frame) {
  if (room <= 0) return wanted;
  const int available = room - std::max(frame, 0);
  // The minimum is applied last and so wins: least 600 with 500 available gives 600.
  return std::max(std::min(wanted, available), least);
}

}  // namespace

Size fit_to_work_area(const WindowSpec& spec, Size work_area, Size frame) {
  return {fit(spec.width, spec.min_width, work_area.width, frame.width),
          fit(spec.height, spec.min_height, work_area.height, frame.height)};
}

}  // namespace morvane::platform
