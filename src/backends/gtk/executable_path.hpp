// Where the running program's own file is.
#pragma once

#include <filesystem>

namespace morvane::backends::gtk {

// The running program's own file; empty when the system cannot tell.
[[nodiscard]] std::filesystem::path executable_path();

}  // namespace morvane::backends::gtk
