// A file written for one other program to read, in a folder of its own that only this user may
// enter: another user can neither read it nor swap it for something else before it is used.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string_view>

namespace morvane::base {

enum class PrivateFileError {
  kNoFolder,  // no usable temporary location, or the folder could not be made
  kWrite,     // the file could not be created or written whole
};

// Writes `bytes` to a new file named `name` in a new folder (mode 0700) under the first usable of
// $XDG_RUNTIME_DIR, $TMPDIR and /tmp; on Windows, in the user's temporary folder, with an access
// list for this user alone. `executable` makes the file runnable by this user only (POSIX).
// Nothing is left behind on failure.
[[nodiscard]] std::expected<std::filesystem::path, PrivateFileError> write_private_file(
    std::string_view name, std::span<const std::uint8_t> bytes, bool executable);

// Removes a file written above and its folder, as far as they still exist.
void remove_private_file(const std::filesystem::path& path);

}  // namespace morvane::base
