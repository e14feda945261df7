#include "backends/gtk/gl_renderer.hpp"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <gdk/gdkx.h>

#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <system_error>

namespace morvane::backends::gtk {
namespace {

constexpr EGLenum kGlRenderer = 0x1F01;  // GL_RENDERER, without a GL header for one call

using GetString = const unsigned char* (*)(EGLenum);

// The renderer of a context made on `egl`, which this function initialises. The context is
// current only for the one call and is gone again when it returns; `terminate` ends the EGL
// display too, where no one else may be using it.
std::optional<std::string> renderer_of(EGLDisplay egl, bool terminate) {
  if (egl == EGL_NO_DISPLAY) return std::nullopt;
  EGLint major = 0;
  EGLint minor = 0;
  if (eglInitialize(egl, &major, &minor) != EGL_TRUE) return std::nullopt;
  std::optional<std::string> renderer;
  const EGLint config_wanted[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE,
                                  EGL_OPENGL_ES2_BIT, EGL_NONE};
  const EGLint context_wanted[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
  const EGLint surface_wanted[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint configs = 0;
  const auto get_string = reinterpret_cast<GetString>(eglGetProcAddress("glGetString"));
  if (get_string != nullptr && eglBindAPI(EGL_OPENGL_ES_API) == EGL_TRUE &&
      eglChooseConfig(egl, config_wanted, &config, 1, &configs) == EGL_TRUE && configs == 1) {
    const EGLContext context = eglCreateContext(egl, config, EGL_NO_CONTEXT, context_wanted);
    const EGLSurface surface = eglCreatePbufferSurface(egl, config, surface_wanted);
    if (context != EGL_NO_CONTEXT && surface != EGL_NO_SURFACE &&
        eglMakeCurrent(egl, surface, surface, context) == EGL_TRUE) {
      if (const auto* name = get_string(kGlRenderer)) {
        renderer = std::string(reinterpret_cast<const char*>(name));
      }
      eglMakeCurrent(egl, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    if (surface != EGL_NO_SURFACE) eglDestroySurface(egl, surface);
    if (context != EGL_NO_CONTEXT) eglDestroyContext(egl, context);
  }
  eglReleaseThread();
  if (terminate) eglTerminate(egl);
  return renderer;
}

#ifdef GDK_WINDOWING_X11
// On a connection of its own to the X server `name`: an EGL display is one per native display in
// a process, and ending GTK's would pull it from under whoever set it up. Touching nothing of
// GTK's, it may run on any thread (libX11 has been thread-safe by default since 1.8).
std::optional<std::string> x11_renderer(const std::string& name) {
  const std::unique_ptr<Display, decltype(&XCloseDisplay)> own(XOpenDisplay(name.c_str()),
                                                               &XCloseDisplay);
  if (!own) return std::nullopt;
  return renderer_of(eglGetPlatformDisplay(EGL_PLATFORM_X11_KHR, own.get(), nullptr),
                     /*terminate=*/true);
}
#endif

}  // namespace

std::optional<std::string> display_gl_renderer(GdkDisplay* display) {
  if (display == nullptr) return std::nullopt;
#ifdef GDK_WINDOWING_X11
  if (GDK_IS_X11_DISPLAY(display)) return x11_renderer(gdk_display_get_name(display));
#endif
#ifdef GDK_WINDOWING_WAYLAND
  if (GDK_IS_WAYLAND_DISPLAY(display)) {
    // GTK's own connection: its EGL display is left initialised, as GTK may be using it.
    return renderer_of(eglGetPlatformDisplay(EGL_PLATFORM_WAYLAND_KHR,
                                             gdk_wayland_display_get_wl_display(display), nullptr),
                       /*terminate=*/false);
  }
#endif
  return std::nullopt;
}

namespace {

platform::RenderingPath path_for(const std::optional<std::string>& renderer) {
  return platform::choose_rendering_path(renderer ? std::optional<std::string_view>(*renderer)
                                                  : std::nullopt);
}

// The probe's answer while it is being found; read once, by the first rendering_path().
std::future<platform::RenderingPath>& probe() {
  static std::future<platform::RenderingPath> answer;
  return answer;
}

}  // namespace

void start_rendering_path_probe() {
  if (probe().valid()) return;
  GdkDisplay* display = gdk_display_get_default();
#ifdef GDK_WINDOWING_X11
  if (display != nullptr && GDK_IS_X11_DISPLAY(display)) {
    try {
      probe() = std::async(std::launch::async, [name = std::string(gdk_display_get_name(display))] {
        return path_for(x11_renderer(name));
      });
      return;
    } catch (const std::system_error&) {
      // No thread to be had: asked at the first web view instead, as below.
    }
  }
#endif
  // Elsewhere the probe uses GTK's own connection, so it stays on this thread.
  probe() = std::async(std::launch::deferred,
                       [display] { return path_for(display_gl_renderer(display)); });
}

void finish_rendering_path_probe() {
  // One left for the first web view (no thread of its own) need not run at all now.
  if (probe().valid() &&
      probe().wait_for(std::chrono::seconds(0)) != std::future_status::deferred) {
    probe().wait();
  }
}

platform::RenderingPath rendering_path() {
  static const platform::RenderingPath path = [] {
    if (!probe().valid()) start_rendering_path_probe();
    return probe().get();
  }();
  return path;
}

void apply_rendering_path(WebKitSettings* settings) {
  if (rendering_path() != platform::RenderingPath::kSoftware) return;
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

}  // namespace morvane::backends::gtk
