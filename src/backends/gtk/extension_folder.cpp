#include "backends/gtk/extension_folder.hpp"

#include <system_error>

#include "backends/gtk/install_layout.hpp"

namespace morvane::backends::gtk {

ExtensionLayout built_extension_layout() {
  return {install_layout::kExtensionFolderFromBindir, install_layout::kBuildTreeExtensionFolder};
}

std::filesystem::path extension_folder(const std::filesystem::path& executable,
                                       const ExtensionLayout& layout) {
  if (executable.empty()) return {};
  const auto folder = executable.parent_path();
  std::error_code ec;
  // Only a build tree holds CMake's cache beside the program; an installed program never takes a
  // module from its own bin folder.
  if (std::filesystem::is_regular_file(folder / "CMakeCache.txt", ec)) {
    return folder / layout.build_tree_folder;
  }
  return (folder / layout.from_bindir).lexically_normal();
}

}  // namespace morvane::backends::gtk
