// Where WebKit finds the bridge's web-process half.
#pragma once

#include <filesystem>
#include <string_view>

namespace morvane::backends::gtk {

struct ExtensionLayout {
  // From the installed executable's folder to the installed extension folder, fixed when the
  // build is configured. Relative, so an installed tree works under any prefix or staging folder.
  std::string_view from_bindir;
  // The folder beside the executable that the build puts the extension in.
  std::string_view build_tree_folder;
};

// The layout this build installs and builds.
[[nodiscard]] ExtensionLayout built_extension_layout();

// The extension folder for the program at `executable`: the build tree's folder when the program
// runs from a build tree (a CMakeCache.txt beside it), the installed one otherwise, whether or not
// it is there. Empty when `executable` is. Threads: any; reads the file system only.
[[nodiscard]] std::filesystem::path extension_folder(const std::filesystem::path& executable,
                                                     const ExtensionLayout& layout);

}  // namespace morvane::backends::gtk
