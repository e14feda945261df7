// The guard at every entry from C: a GLib, GTK or WebKit callback, a Win32 window procedure.
// Nothing may unwind into C code, so an exception ends here and the callback gives `fallback`.
#pragma once

#include <type_traits>
#include <utility>

namespace morvane::platform::common {

template <class F, class R = std::invoke_result_t<F>>
requires(!std::is_void_v<R>) R from_c(R fallback, F&& body)
noexcept {
  try {
    return std::forward<F>(body)();
  } catch (...) {
    return fallback;
  }
}
template <class F>
requires std::is_void_v<std::invoke_result_t<F>>
void from_c(F&& body) noexcept {
  try {
    std::forward<F>(body)();
  } catch (...) {
  }
}

}  // namespace morvane::platform::common
