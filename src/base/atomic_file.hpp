// Replacing a small file so that a reader only ever sees the old or the new content.
#pragma once

#include <expected>
#include <filesystem>
#include <string_view>

namespace morvane::base {

enum class FileWriteError {
  kCreateFolder,  // the folder could not be made
  kReadOnly,      // the file is not writable by its owner: the user protected it
  kNotRegular,    // a folder, pipe or device stands there, or links lead nowhere usable
  kWrite,         // any other failure
};

// Creates `path`'s folder with its missing parents and replaces the file there with `content`:
// writes a temporary file beside it, flushes it to disk and renames it over the file.
//
// The user's own arrangements hold: a link (or chain of links) at `path` stays, and the file it
// finally names is replaced; an existing file keeps its permission bits, and one without the
// owner's write bit is not replaced at all. A new file is 0644. On failure the previous file is
// intact and no temporary file is left behind; temporary files that an interrupted earlier
// replacement left beside the file are removed.
[[nodiscard]] std::expected<void, FileWriteError> replace_file(const std::filesystem::path& path,
                                                               std::string_view content);

}  // namespace morvane::base
