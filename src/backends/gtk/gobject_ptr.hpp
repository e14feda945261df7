// Owning references to GObjects, and to GLib's other counted values, so no path forgets a release.
#pragma once

#include <glib-object.h>

#include <memory>

namespace morvane::backends::gtk {

struct GObjectUnref {
  void operator()(gpointer object) const {
    if (object != nullptr) g_object_unref(object);
  }
};

template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// A reference of the holder's own to an object that someone else owns too.
template <class T>
[[nodiscard]] GObjectPtr<T> add_ref(T* object) {
  return GObjectPtr<T>(static_cast<T*>(g_object_ref(object)));
}

// GLib's counted values that are not objects, each with its own release.
template <class T, void (*Release)(T*)>
struct GlibRelease {
  void operator()(T* value) const {
    if (value != nullptr) Release(value);
  }
};
template <class T, void (*Release)(T*)>
using GlibPtr = std::unique_ptr<T, GlibRelease<T, Release>>;

using GVariantPtr = GlibPtr<GVariant, &g_variant_unref>;
using GBytesPtr = GlibPtr<GBytes, &g_bytes_unref>;
using GErrorPtr = GlibPtr<GError, &g_error_free>;
inline void free_text(char* text) {
  g_free(text);
}
// Text GLib hands over for the caller to free.
using GTextPtr = GlibPtr<char, &free_text>;

}  // namespace morvane::backends::gtk
