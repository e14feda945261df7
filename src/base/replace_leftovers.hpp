// The temporary files an atomic replacement writes beside the file it replaces, and the clean-up
// of those an interrupted replacement left behind; shared by each system's replacement.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace morvane::base::replace {

// A temporary file is named "." + the file's name + "." + six characters of this alphabet (the
// pattern mkstemp fills).
inline constexpr std::size_t kTempSuffixLength = 6;
inline constexpr std::string_view kTempSuffixAlphabet =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

// Creates the folder `path` is in, with its missing parents; false when it cannot be had.
[[nodiscard]] bool make_parent_folders(const std::filesystem::path& path);

// The folder the temporary files for `target` go in: its own.
[[nodiscard]] std::filesystem::path folder_of(const std::filesystem::path& target);

// What the temporary files for `target` are named before their suffix.
[[nodiscard]] std::string temp_prefix(const std::filesystem::path& target);

// A replacement killed between creating its temporary file and renaming it leaves the temporary
// file behind for good; nobody but this program knows it is garbage. Removes, from `folder`, the
// regular files named exactly by the pattern after `prefix` and nothing else: anything else there
// is the user's. Best effort: a file that stays is harmless and the next replacement tries again.
void remove_leftovers(const std::filesystem::path& folder, std::string_view prefix);

}  // namespace morvane::base::replace
