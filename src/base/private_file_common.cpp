/*
 * Deletes a private file first and its folder second, since only an empty folder can go.
 */
#include <system_error>

#include "base/private_file.hpp"

namespace morvane::base {

void remove_private_file(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
  std::filesystem::remove(path.parent_path(), ignored);
}

}  // namespace morvane::base
