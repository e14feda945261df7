#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/atomic_file.hpp"
#include "support/temp_dir.hpp"

namespace morvane::base {
namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::TempDir;
using test_support::write_file;

DWORD attributes_of(const fs::path& path) {
  return ::GetFileAttributesW(path.c_str());
}

void make_file(const fs::path& path, std::string_view content, DWORD attributes) {
  write_file(path, content);
  ASSERT_NE(::SetFileAttributesW(path.c_str(), attributes), 0);
}

// What the folder holds afterwards, one sorted line per entry: name, content and the attributes a
// user sets, so a row also shows that nothing else changed and no temporary file stayed.
std::vector<std::string> listing(const fs::path& folder) {
  std::vector<std::string> lines;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const auto name = entry.path().filename().string();
    const DWORD attributes = attributes_of(entry.path());
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      lines.push_back(name + " folder");
      continue;
    }
    std::string line = name;
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) line += " read-only";
    // Wine shows every name that begins with a dot as hidden, as Unix hides it.
    if ((attributes & FILE_ATTRIBUTE_HIDDEN) != 0 && !name.starts_with('.')) line += " hidden";
    if ((attributes & FILE_ATTRIBUTE_SYSTEM) != 0) line += " system";
    lines.push_back(line + " " + read_file(entry.path()));
  }
  std::ranges::sort(lines);
  return lines;
}

TEST(ReplacingAFile, KeepsTheUsersAttributesAndProtections) {
  using Lines = std::vector<std::string>;
  struct Row {
    const char* name;
    std::function<void(const fs::path& dir)> make;
    std::expected<void, FileWriteError> result;
    Lines after;
  };
  const Row rows[] = {
      {"new file", [](const fs::path&) {}, {}, Lines{"f new"}},
      {"existing file",
       [](const fs::path& dir) { write_file(dir / "f", "old"); },
       {},
       Lines{"f new"}},
      {"hidden file stays hidden",
       [](const fs::path& dir) { make_file(dir / "f", "old", FILE_ATTRIBUTE_HIDDEN); },
       {},
       Lines{"f hidden new"}},
      {"hidden system file keeps both",
       [](const fs::path& dir) {
         make_file(dir / "f", "old", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
       },
       {},
       Lines{"f hidden system new"}},
      {"read-only file is refused and left as it was",
       [](const fs::path& dir) {
         make_file(dir / "f", "old", FILE_ATTRIBUTE_READONLY);
         write_file(dir / ".f.Ab3xY9", "leftover");
       },
       std::unexpected(FileWriteError::kReadOnly), Lines{".f.Ab3xY9 leftover", "f read-only old"}},
      {"folder is refused", [](const fs::path& dir) { fs::create_directory(dir / "f"); },
       std::unexpected(FileWriteError::kNotRegular), Lines{"f folder"}},
      {"leftovers of a killed replacement go, look-alikes stay",
       [](const fs::path& dir) {
         write_file(dir / "f", "old");
         write_file(dir / ".f.Ab3xY9", "leftover");
         write_file(dir / ".f.zzzzzz", "leftover");
         write_file(dir / ".f.abcde", "keep");
         write_file(dir / ".g.Ab3xY9", "keep");
         fs::create_directory(dir / ".f.Dir123");
       },
       {},
       Lines{".f.Dir123 folder", ".f.abcde keep", ".g.Ab3xY9 keep", "f new"}},
  };
  for (const auto& row : rows) {
    TempDir dir;
    row.make(dir.path());
    EXPECT_EQ(replace_file(dir.path() / "f", "new"), row.result) << row.name;
    EXPECT_EQ(listing(dir.path()), row.after) << row.name;
    // A read-only file would keep the folder from being removed.
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      ::SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
    }
  }
}

TEST(ReplacingAFile, CreatesTheMissingFoldersAndRefusesAFileInTheirWay) {
  TempDir dir;
  ASSERT_TRUE(replace_file(dir.path() / "a" / "b" / "f", "new"));
  EXPECT_EQ(read_file(dir.path() / "a" / "b" / "f"), "new");

  write_file(dir.path() / "blocker", "x");
  EXPECT_EQ(replace_file(dir.path() / "blocker" / "f", "new"),
            std::unexpected(FileWriteError::kCreateFolder));
  EXPECT_EQ(read_file(dir.path() / "blocker"), "x");
}

// A reader holding the file open, as an editor or a virus scanner may, without letting others
// delete it: the replacement fails and leaves the file and no temporary behind.
TEST(ReplacingAFile, AFileHeldAgainstDeletionIsLeftIntact) {
  TempDir dir;
  write_file(dir.path() / "f", "old");
  const HANDLE held = ::CreateFileW((dir.path() / "f").c_str(), GENERIC_READ, FILE_SHARE_READ,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(replace_file(dir.path() / "f", "new"), std::unexpected(FileWriteError::kWrite));
  ::CloseHandle(held);
  EXPECT_EQ(read_file(dir.path() / "f"), "old");
  // None of the replacement's own temporary files stays. (Wine's ReplaceFileW leaves a file of
  // its own making, "rf*.tmp", which is not the program's to remove.)
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(".f.")) << entry.path();
  }
}

}  // namespace
}  // namespace morvane::base
