// Turning a GLib error into the platform's error, with its kind where GLib tells it.
#pragma once

#include <glib.h>

#include <string_view>

#include "platform/error.hpp"

namespace morvane::backends::gtk {

// Takes ownership of `error` (which may be null) and frees it.
[[nodiscard]] platform::Error take_error(GError* error, std::string_view fallback);

}  // namespace morvane::backends::gtk
