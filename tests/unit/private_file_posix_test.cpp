/*
 * Runs write_private_file and remove_private_file against a real folder on POSIX, steering them
 * there through XDG_RUNTIME_DIR and TMPDIR. The fixture saves both variables before a test changes
 * them and restores them afterwards, so nothing leaks into later tests of the process. One test
 * follows a file from writing to removal; the other checks that a name which is not one plain path
 * component gives kWrite.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "base/private_file.hpp"
#include "support/temp_dir.hpp"

namespace morvane::base {
namespace {

class PrivateFile : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
      const char* value = std::getenv(name);
      // An unset variable is kept as nullopt, apart from one set to an empty string, so that
      // TearDown can unset it again.
      saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
  }
  void TearDown() override {
    for (const auto& [name, value] : saved) {
      if (value) {
        ::setenv(name, value->c_str(), 1);
      } else {
        ::unsetenv(name);
      }
    }
  }
  std::vector<std::pair<const char*, std::optional<std::string>>> saved;
  test_support::TempDir dir;
};

TEST_F(PrivateFile, WritesIntoAFolderOfItsOwnThatOnlyThisUserMayEnter) {
  namespace fs = std::filesystem;
  using fs::perms;
  // A location that is a file is passed over for the next one.
  test_support::write_file(dir.path() / "not-a-folder", "x");
  ::setenv("XDG_RUNTIME_DIR", (dir.path() / "not-a-folder").c_str(), 1);
  ::setenv("TMPDIR", dir.path().c_str(), 1);
  // The zero byte would expose a write that stops at a terminator; the expected string below
  // states its length, 4, for the same reason.
  const std::vector<std::uint8_t> bytes{'#', '!', 0, 0xFF};
  for (const bool executable : {true, false}) {
    const auto file = write_private_file("setup.exe", bytes, executable);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->parent_path().parent_path(), dir.path());
    EXPECT_EQ(file->filename(), "setup.exe");
    EXPECT_EQ(fs::status(file->parent_path()).permissions() & perms::all, perms::owner_all);
    EXPECT_EQ(fs::status(*file).permissions() & perms::all,
              executable ? perms::owner_all : (perms::owner_read | perms::owner_write));
    EXPECT_EQ(test_support::read_file(*file), std::string("#!\0\xFF", 4));
    remove_private_file(*file);
    EXPECT_FALSE(fs::exists(file->parent_path()));
  }
}

TEST_F(PrivateFile, ANameThatIsNotAPlainFileNameIsRefused) {
  for (const std::string_view name : {"", ".", "..", "a/b", "../escape"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(write_private_file(name, {}, false), std::unexpected(PrivateFileError::kWrite));
  }
}

}  // namespace
}  // namespace morvane::base
