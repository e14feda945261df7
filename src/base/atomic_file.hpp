// Replacing a small file so that a reader only ever sees the old or the new content.
#pragma once

#include <expected>
#include <filesystem>
#include <string_view>

namespace morvane::base {

enum class FileWriteError { kCreateFolder, kWrite };

// Creates `path`'s folder with its missing parents, writes `content` to a temporary file beside
// `path`, flushes it to disk and renames it over `path`. On failure the previous file is intact
// and no temporary file is left behind.
[[nodiscard]] std::expected<void, FileWriteError> replace_file(const std::filesystem::path& path,
                                                               std::string_view content);

}  // namespace morvane::base
