// What the display's OpenGL names as its renderer, and the web views' rendering path from it
// (platform/rendering_path.hpp decides; this reports and carries it out).
#pragma once

#include <gdk/gdk.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <string>

#include "platform/rendering_path.hpp"

namespace morvane::backends::gtk {

// GL_RENDERER of an OpenGL ES context made through EGL on `display`'s windowing system, or nullopt
// when none can be made. On X11 it opens a connection of its own to the same server, so that the
// EGL display it ends is never the one GTK or WebKit use. About 20 ms on llvmpipe, most of it
// loading the driver, which WebKit loads into this process anyway. Threads: the UI thread; on
// X11 any thread, as the connection it uses is its own.
[[nodiscard]] std::optional<std::string> display_gl_renderer(GdkDisplay* display);

// Starts asking the default display for its renderer, so that loading the driver overlaps the
// rest of the start instead of delaying the first web view. On X11 the question is asked on a
// thread of its own (its connection is its own too); elsewhere it waits for rendering_path().
// Call once, after the toolkit has opened the display. Threads: the UI thread.
void start_rendering_path_probe();

// Waits for a probe that is still running, so that none is left running as the process ends.
// Threads: the UI thread.
void finish_rendering_path_probe();

// The rendering path for the default display, asked once and then remembered: the displays a
// session's windows go to do not change under it. Waits for the probe started above, or asks
// now when none was. Threads: the UI thread.
[[nodiscard]] platform::RenderingPath rendering_path();

// Sets `settings` for the rendering path: the software path turns WebKit's hardware acceleration
// off (WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER); the accelerated path keeps WebKit's default.
void apply_rendering_path(WebKitSettings* settings);

}  // namespace morvane::backends::gtk
