/*
 * Builds the folder and name prefix of a target's temporary files and deletes stale ones.
 * remove_leftovers takes both as its arguments and checks each entry by name, then by type, before
 * deleting it.
 */
#include "base/replace_leftovers.hpp"

#include <system_error>

namespace morvane::base::replace {
namespace {

namespace fs = std::filesystem;

bool is_temp_name_for(std::string_view candidate, std::string_view prefix) {
  // With prefix ".a.txt." (7 characters), ".a.txt.Ab3xY9" (13) passes, while ".a.txt.Ab3xY" (12)
  // is too short.
  if (!candidate.starts_with(prefix) || candidate.size() != prefix.size() + kTempSuffixLength) {
    return false;
  }
  candidate.remove_prefix(prefix.size());
  return candidate.find_first_not_of(kTempSuffixAlphabet) == std::string_view::npos;
}

}  // namespace

bool make_parent_folders(const fs::path& path) {
  const auto folder = path.parent_path();
  if (folder.empty()) return true;
  std::error_code ec;
  fs::create_directories(folder, ec);
  return !ec && fs::is_directory(folder, ec);
}

fs::path folder_of(const fs::path& target) {
  return target.has_parent_path() ? target.parent_path() : fs::path(".");
}

std::string temp_prefix(const fs::path& target) {
  return "." + target.filename().string() + ".";
}

void remove_leftovers(const fs::path& folder, std::string_view prefix) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const auto name = it->path().filename().string();
    if (!is_temp_name_for(name, prefix)) continue;
    // Kept apart from `ec`, so an entry that cannot be examined or removed does not end the scan.
    std::error_code type_ec;
    if (it->symlink_status(type_ec).type() != fs::file_type::regular || type_ec) continue;
    fs::remove(it->path(), type_ec);
  }
}

}  // namespace morvane::base::replace
