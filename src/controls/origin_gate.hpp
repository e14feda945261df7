// The first step of every desktop control: the call must come from the local settings page in
// the `desktop` window, judged by the URL that window reports now, not by anything in the call.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "controls/messages.hpp"

namespace morvane::platform {
class App;
class Window;
}  // namespace morvane::platform

namespace morvane::controls {

[[nodiscard]] std::expected<void, std::string> require_local_origin(platform::App& app,
                                                                    platform::Window& caller);

}  // namespace morvane::controls
