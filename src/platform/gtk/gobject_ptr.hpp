// Owning references to GObjects, so no path forgets an unref.
#pragma once

#include <glib-object.h>

#include <memory>

namespace morvane::gtk {

struct GObjectUnref {
  void operator()(gpointer object) const {
    if (object != nullptr) g_object_unref(object);
  }
};

template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

}  // namespace morvane::gtk
