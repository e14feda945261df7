// Reading a small file that outside hands may have replaced with something else: a device, a pipe,
// a folder or a huge file. Such a thing is refused instead of blocking the reader or filling its
// memory.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>

namespace morvane::base {

enum class FileReadError {
  kNotFound,      // nothing there, or a path component is not a folder
  kAccessDenied,  // the system refused to open it
  kNotRegular,    // a pipe, device, socket or folder (a link to a regular file is fine)
  kTooLarge,      // more than the reader's limit
  kRead,          // any other failure to open or read
};

// The whole content of the regular file at `path` (links followed), at most `max_bytes` of it.
// Opening never blocks, whatever the path names.
[[nodiscard]] std::expected<std::string, FileReadError> read_small_file(
    const std::filesystem::path& path, std::size_t max_bytes);

}  // namespace morvane::base
