/*
 * Turns a GError into a platform error, keeping its message and choosing the kind from its domain
 * and code. A pair not listed here stays kFailed.
 */
#include "backends/gtk/glib_error.hpp"

#include <gio/gio.h>

#include <string>

#include "backends/gtk/gobject_ptr.hpp"

namespace morvane::backends::gtk {

platform::Error take_error(GError* taken, std::string_view fallback) {
  // Held until return, so error->message is still readable while the result is built.
  const GErrorPtr error(taken);
  if (error == nullptr) return {std::string(fallback)};
  auto kind = platform::ErrorKind::kFailed;
  // Code numbers are only meaningful within their domain, so the domain is compared first.
  if (error->domain == G_IO_ERROR) {
    switch (error->code) {
      case G_IO_ERROR_NOT_FOUND:
        kind = platform::ErrorKind::kNotFound;
        break;
      case G_IO_ERROR_PERMISSION_DENIED:
        kind = platform::ErrorKind::kAccessDenied;
        break;
      case G_IO_ERROR_TIMED_OUT:
        kind = platform::ErrorKind::kTimedOut;
        break;
      case G_IO_ERROR_CONNECTION_REFUSED:
        kind = platform::ErrorKind::kRefused;
        break;
      default:
        break;
    }
  } else if (error->domain == G_FILE_ERROR) {
    if (error->code == G_FILE_ERROR_NOENT) kind = platform::ErrorKind::kNotFound;
    if (error->code == G_FILE_ERROR_ACCES || error->code == G_FILE_ERROR_PERM) {
      kind = platform::ErrorKind::kAccessDenied;
    }
  }
  return {error->message, kind};
}

}  // namespace morvane::backends::gtk
