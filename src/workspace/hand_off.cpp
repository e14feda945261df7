#include "workspace/hand_off.hpp"

namespace morvane::workspace {
namespace {

// A clock set back counts as the time having passed: otherwise nothing would go out until the
// clock caught up again, possibly hours later.
bool within(std::chrono::system_clock::time_point since, std::chrono::system_clock::time_point now,
            std::chrono::seconds span) {
  return now >= since && now - since < span;
}

}  // namespace

bool HandOffBound::admit(const platform::NavigationRequest& request,
                         std::chrono::system_clock::time_point now) {
  // Any input since the last unprompted hand-off means the user has acted in the window.
  if (request.user_gesture || request.input_count > unprompted_input_count_) {
    unprompted_in_a_row_ = 0;
  }
  if (request.user_gesture) {
    if (last_gesture_ && request.input_count <= last_gesture_->input_count &&
        within(last_gesture_->at, now, kGestureLife)) {
      return false;
    }
    last_gesture_ = Used{request.input_count, now};
    return true;
  }
  if (unprompted_in_a_row_ >= kMaxUnpromptedHandOffs) return false;
  if (last_unprompted_ && within(*last_unprompted_, now, kUnpromptedHandOffGap)) return false;
  last_unprompted_ = now;
  ++unprompted_in_a_row_;
  unprompted_input_count_ = request.input_count;
  return true;
}

}  // namespace morvane::workspace
