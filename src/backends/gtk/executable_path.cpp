/*
 * Resolves the link Linux keeps to the running process's executable, turning any error into an
 * empty path.
 */
#include "backends/gtk/executable_path.hpp"

#include <system_error>

namespace morvane::backends::gtk {

std::filesystem::path executable_path() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : path;
}

}  // namespace morvane::backends::gtk
