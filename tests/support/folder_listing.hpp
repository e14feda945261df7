// What a folder holds, as comparable text: a test takes it before and after an operation to show
// what changed, and that nothing else did.
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace morvane::test_support {

// Everything under `folder`, one sorted line per entry: its path relative to `folder`, its kind,
// and the mode and content of a file or the target of a link (with `folder` itself written as
// <dir>). Links are listed, never followed.
inline std::vector<std::string> folder_listing(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  std::vector<std::string> lines;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const auto name = entry.path().lexically_relative(folder).string();
    const auto status = entry.symlink_status();
    switch (status.type()) {
      case fs::file_type::regular: {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%03o", static_cast<unsigned>(status.permissions()));
        lines.push_back(name + " file " + mode + " " + read_file(entry.path()));
        break;
      }
      case fs::file_type::symlink: {
        auto target = fs::read_symlink(entry.path()).string();
        if (target.starts_with(folder.string())) {
          target.replace(0, folder.string().size(), "<dir>");
        }
        lines.push_back(name + " link " + target);
        break;
      }
      case fs::file_type::directory:
        lines.push_back(name + " folder");
        break;
      case fs::file_type::fifo:
        lines.push_back(name + " pipe");
        break;
      default:
        lines.push_back(name + " other");
    }
  }
  std::ranges::sort(lines);
  return lines;
}

}  // namespace morvane::test_support
