// Who the program is: the names and values every folder may need, fixed at build time. A leaf:
// it includes nothing of the program's own but the generated build values.
#pragma once

#include <string_view>

#include "identity/build_config.hpp"

namespace morvane::identity {

inline constexpr std::string_view kProductName = "Morvane";
// The program's name as its windows are titled and its help and version texts give it.
inline constexpr std::string_view kProgramName = "Morvane Desktop";
inline constexpr std::string_view kIdentifier = "app.morvane.desktop";
// The installed program's file name, as launchers, the help text and the package call it.
inline constexpr std::string_view kExecutableName = "morvane-desktop";
// An https origin with no port and no path, checked when the build is configured.
inline constexpr std::string_view kWorkspaceOrigin = build::kWorkspaceOrigin;

inline constexpr std::string_view kDesktopLabel = "desktop";
inline constexpr std::string_view kWorkspaceLabel = "workspace";

}  // namespace morvane::identity
