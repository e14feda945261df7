// A folder that only this user may enter, for files another user must neither read nor replace
// (the single-instance lock and socket, the tray picture).
#pragma once

#include <expected>
#include <filesystem>
#include <span>

#include "platform/error.hpp"

namespace morvane::backends::posix {

// The first of `candidates` that is, or can be made, a folder owned by this user that nobody
// else may enter (0700); its missing parents are created. A candidate that is relative, not a
// folder (a file, a symbolic link) or another user's folder is passed over. kNotFound when none
// will do. Threads: any.
[[nodiscard]] std::expected<std::filesystem::path, platform::Error> private_folder(
    std::span<const std::filesystem::path> candidates);

}  // namespace morvane::backends::posix
