/*
 * Drives replace_file against real folders on a POSIX file system and checks what it leaves on
 * disk. Each test builds a starting state in a TempDir, runs the replacement, then compares the
 * whole folder_listing with expected lines giving each entry's path, its kind and, for files, the
 * octal mode and the content. The table covers modes, links and refusals; the other tests cover
 * which leftover temporary files are removed and in which folder. The comparison is of ordered
 * lists, so expected lines must stand in the listing's own sorted order.
 */
#include "base/atomic_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/folder_listing.hpp"
#include "support/temp_dir.hpp"

namespace morvane::base {
namespace {

namespace fs = std::filesystem;
using test_support::folder_listing;
using test_support::TempDir;
using test_support::write_file;

// The mode is set after the content is written, so even a file its owner may not write, such as
// 0444, can be given content first. fs::permissions replaces the whole mode, which keeps the umask
// out of the expected listings.
void make_file(const fs::path& path, std::string_view content, fs::perms mode) {
  write_file(path, content);
  fs::permissions(path, mode);
}

constexpr auto kOwnerOnly = fs::perms::owner_read | fs::perms::owner_write;
constexpr auto kReadOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;

// Each row replaces <dir>/f (or the path it names) with "new" and compares the whole folder
// afterwards, so a row also shows that nothing else changed and no temporary file stayed.
TEST(ReplaceFile, KeepsTheUsersLinksModesAndProtections) {
  using Lines = std::vector<std::string>;
  struct Row {
    const char* name;
    std::function<void(const fs::path& dir)> make;
    // Written as {} in the rows, this is a default-made expected, which means success.
    std::expected<void, FileWriteError> result;
    Lines after;
  };
  const Row rows[] = {
      {"new file is 0644", [](const fs::path&) {}, {}, Lines{"f file 644 new"}},
      {"existing file keeps mode 0600",
       [](const fs::path& dir) { make_file(dir / "f", "old", kOwnerOnly); },
       {},
       Lines{"f file 600 new"}},
      {"existing file keeps mode 0640",
       [](const fs::path& dir) { make_file(dir / "f", "old", kOwnerOnly | fs::perms::group_read); },
       {},
       Lines{"f file 640 new"}},
      {"write-only for its owner is still writable",
       [](const fs::path& dir) { make_file(dir / "f", "old", fs::perms::owner_write); },
       {},
       Lines{"f file 200 new"}},
      {"read-only file is refused and left as it was",
       [](const fs::path& dir) {
         make_file(dir / "f", "old", kReadOnly);
         // This name fits the pattern of a removable leftover, yet the row expects it to stay: a
         // refused replacement must not clean up either.
         make_file(dir / ".f.Ab3xY9", "leftover", kOwnerOnly);
       },
       std::unexpected(FileWriteError::kReadOnly),
       Lines{".f.Ab3xY9 file 600 leftover", "f file 444 old"}},
      {"writable by others but not by its owner is read-only",
       [](const fs::path& dir) {
         // Mode 0422 has write bits, but not the owner's, so a check for just any write bit would
         // wrongly let this file through.
         make_file(dir / "f", "old",
                   fs::perms::owner_read | fs::perms::group_write | fs::perms::others_write);
       },
       std::unexpected(FileWriteError::kReadOnly), Lines{"f file 422 old"}},
      {"link: its target is replaced and the link stays",
       [](const fs::path& dir) {
         make_file(dir / "target", "old", kOwnerOnly);
         fs::create_symlink("target", dir / "f");
       },
       {},
       Lines{"f link target", "target file 600 new"}},
      {"chain of absolute and relative links, into another folder",
       [](const fs::path& dir) {
         // The relative link "second" must be resolved against sub, the folder it lies in.
         // Resolved against the test folder, "target" would name a new file there and the listing
         // would show it.
         fs::create_directory(dir / "sub");
         make_file(dir / "sub" / "target", "old", kOwnerOnly | fs::perms::group_read);
         fs::create_symlink("target", dir / "sub" / "second");
         fs::create_symlink(dir / "sub" / "second", dir / "f");
       },
       {},
       Lines{"f link <dir>/sub/second", "sub folder", "sub/second link target",
             "sub/target file 640 new"}},
      {"link to a read-only file is refused",
       [](const fs::path& dir) {
         make_file(dir / "target", "old", kReadOnly);
         fs::create_symlink("target", dir / "f");
       },
       std::unexpected(FileWriteError::kReadOnly), Lines{"f link target", "target file 444 old"}},
      {"dangling link: its target is created",
       [](const fs::path& dir) { fs::create_symlink("target", dir / "f"); },
       {},
       Lines{"f link target", "target file 644 new"}},
      {"link loop is refused",
       [](const fs::path& dir) {
         // Each link is made before or without a real file behind it, so following f leads to g
         // and back to f without end.
         fs::create_symlink("g", dir / "f");
         fs::create_symlink("f", dir / "g");
       },
       std::unexpected(FileWriteError::kNotRegular), Lines{"f link g", "g link f"}},
      {"pipe is refused, not replaced",
       [](const fs::path& dir) { ASSERT_EQ(::mkfifo((dir / "f").c_str(), 0600), 0); },
       std::unexpected(FileWriteError::kNotRegular), Lines{"f pipe"}},
      {"folder is refused", [](const fs::path& dir) { fs::create_directory(dir / "f"); },
       std::unexpected(FileWriteError::kNotRegular), Lines{"f folder"}},
  };
  for (const auto& row : rows) {
    // A new folder for each row keeps one row's files out of the next row's listing.
    TempDir dir;
    row.make(dir.path());
    EXPECT_EQ(replace_file(dir.path() / "f", "new"), row.result) << row.name;
    EXPECT_EQ(folder_listing(dir.path()), row.after) << row.name;
  }
}

// An earlier replacement killed before its rename left its temporary file; the next one removes
// exactly such files and nothing that merely looks alike.
TEST(ReplaceFile, RemovesOnlyItsOwnLeftovers) {
  TempDir dir;
  const auto& d = dir.path();
  make_file(d / "f", "old", kOwnerOnly);
  // These are the names to be removed: ".f." and then exactly six letters or digits, in mixed,
  // all-digit and all-lowercase form.
  for (const char* name : {".f.Ab3xY9", ".f.000000", ".f.zzzzzz"}) {
    make_file(d / name, "leftover", kOwnerOnly);
  }
  // Each name breaks the pattern in one way: five or seven characters, a hyphen or dot among the
  // six, no leading dot, another file's name, a trailing character, or a second leading dot.
  for (const char* name : {".f.abcde", ".f.abcdefg", ".f.ab-de9", ".f.ab.de9", "f.Ab3xY9",
                           ".g.Ab3xY9", ".f.Ab3xY9~", "..f.Ab3xY9"}) {
    make_file(d / name, "keep", kOwnerOnly);
  }
  // Dir123, Lnk456 and Pip789 are valid six-character endings, so only the kind of entry spares
  // these three. The victim file shows in addition that the link is not followed.
  fs::create_directory(d / ".f.Dir123");
  make_file(d / "victim", "keep", kOwnerOnly);
  fs::create_symlink("victim", d / ".f.Lnk456");
  ASSERT_EQ(::mkfifo((d / ".f.Pip789").c_str(), 0600), 0);

  ASSERT_TRUE(replace_file(d / "f", "new"));
  const std::vector<std::string> expected{
      "..f.Ab3xY9 file 600 keep", ".f.Ab3xY9~ file 600 keep", ".f.Dir123 folder",
      ".f.Lnk456 link victim",    ".f.Pip789 pipe",           ".f.ab-de9 file 600 keep",
      ".f.ab.de9 file 600 keep",  ".f.abcde file 600 keep",   ".f.abcdefg file 600 keep",
      ".g.Ab3xY9 file 600 keep",  "f file 600 new",           "f.Ab3xY9 file 600 keep",
      "victim file 600 keep"};
  EXPECT_EQ(folder_listing(d), expected);
}

// The leftover is named after the target and lies in the target's folder. A cleanup that looked
// for ".f." names beside the link would miss it.
TEST(ReplaceFile, LeftoversGoBesideTheLinksTarget) {
  TempDir dir;
  const auto& d = dir.path();
  fs::create_directory(d / "sub");
  make_file(d / "sub" / "target", "old", kOwnerOnly);
  make_file(d / "sub" / ".target.Ab3xY9", "leftover", kOwnerOnly);
  fs::create_symlink("sub/target", d / "f");

  ASSERT_TRUE(replace_file(d / "f", "new"));
  EXPECT_EQ(folder_listing(d), (std::vector<std::string>{"f link sub/target", "sub folder",
                                                         "sub/target file 600 new"}));
}

}  // namespace
}  // namespace morvane::base
