// The program's version, fixed at build time. A leaf of its own rather than part of identity.hpp:
// only what shows or compares the version includes it, so a build at another version (the
// package the update test installs over this one) recompiles those files alone.
#pragma once

#include <string_view>

#include "identity/build_version.hpp"

namespace morvane::identity {

inline constexpr std::string_view kVersion = build::kVersion;

}  // namespace morvane::identity
