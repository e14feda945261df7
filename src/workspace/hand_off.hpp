// How often a window may hand URLs to the desktop. Browsers bound their external handlers for the
// same reason: without a bound, a page that sets `location` in a loop, or one click whose handler
// calls window.open a thousand times, opens the browser, the dialler or the mail program as often
// as it likes.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "platform/window.hpp"

namespace morvane::workspace {

// A request no gesture started (a script on its own, a timer, a redirect to a sign-in page
// elsewhere) is handed out at most once in this time.
inline constexpr std::chrono::seconds kUnpromptedHandOffGap{5};
// Unprompted hand-offs in a row, with no input in the window between them, after which nothing
// unprompted goes out until the user acts in the window: a page that keeps asking (a script setting
// `location` on a timer, a frame of another site setting `top.location`) gets a few, not one every
// kUnpromptedHandOffGap for as long as it runs.
inline constexpr int kMaxUnpromptedHandOffs = 3;
// How long one gesture lasts: web views let a gesture carry through a page's timers for about a
// second. An assistive technology's action comes with no click or key press to tell it from the
// one before, so after this a gesture-started request under the same input is a new gesture.
inline constexpr std::chrono::seconds kGestureLife{1};

// One window's hand-offs: at most one URL per user gesture, and at most one per
// kUnpromptedHandOffGap for requests no gesture started, kMaxUnpromptedHandOffs of them in a row
// until the user acts in the window (a gesture, or any click or key press: a higher input count).
// What goes over the bound is dropped, as any other refused link is. Threads: the event-loop thread
// (the window's rules run there).
class HandOffBound {
 public:
  // Whether one more URL may go to the desktop now; admitting uses up the gesture, or starts
  // the gap.
  [[nodiscard]] bool admit(const platform::NavigationRequest& request,
                           std::chrono::system_clock::time_point now);

 private:
  struct Used {
    std::uint64_t input_count;
    std::chrono::system_clock::time_point at;
  };
  std::optional<Used> last_gesture_;
  std::optional<std::chrono::system_clock::time_point> last_unprompted_;
  // The unprompted hand-offs since the user last acted, and the input count they came under.
  int unprompted_in_a_row_ = 0;
  std::uint64_t unprompted_input_count_ = 0;
};

}  // namespace morvane::workspace
