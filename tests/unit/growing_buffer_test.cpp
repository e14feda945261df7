#include "base/growing_buffer.hpp"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "base/private_file.hpp"
#include "support/temp_dir.hpp"

namespace morvane::base {
namespace {

TEST(GrowingBuffer, KeepsEveryByteInOrderAcrossGrowthAndMoves) {
  std::vector<std::uint8_t> source(3 * 1024 * 1024 + 17);
  std::iota(source.begin(), source.end(), std::uint8_t{0});
  for (const std::size_t chunk :
       {std::size_t{1}, std::size_t{4095}, std::size_t{16384}, std::size_t{1} << 20}) {
    SCOPED_TRACE(chunk);
    GrowingBuffer buffer;
    for (std::size_t at = 0; at < source.size(); at += chunk) {
      ASSERT_TRUE(
          buffer.append(std::span(source).subspan(at, std::min(chunk, source.size() - at))));
    }
    ASSERT_TRUE(buffer.append({}));
    GrowingBuffer moved = std::move(buffer);
    EXPECT_EQ(buffer.size(), 0u);
    ASSERT_EQ(moved.size(), source.size());
    EXPECT_TRUE(std::ranges::equal(moved.bytes(), source));
    // Growth by an eighth: what stands unused stays a small part of what is held.
    EXPECT_LE(moved.capacity(), moved.size() + moved.size() / 8 + 64 * 1024);
  }
}

TEST(GrowingBuffer, AnEmptyBufferHoldsNothing) {
  GrowingBuffer buffer;
  EXPECT_TRUE(buffer.bytes().empty());
  EXPECT_EQ(buffer.capacity(), 0u);
}

class PrivateFile : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
      const char* value = std::getenv(name);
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
  testing::TempDir dir;
};

TEST_F(PrivateFile, WritesIntoAFolderOfItsOwnThatOnlyThisUserMayEnter) {
  namespace fs = std::filesystem;
  using fs::perms;
  // A location that is a file is passed over for the next one.
  testing::write_file(dir.path() / "not-a-folder", "x");
  ::setenv("XDG_RUNTIME_DIR", (dir.path() / "not-a-folder").c_str(), 1);
  ::setenv("TMPDIR", dir.path().c_str(), 1);
  const std::vector<std::uint8_t> bytes{'#', '!', 0, 0xFF};
  for (const bool executable : {true, false}) {
    const auto file = write_private_file("setup.exe", bytes, executable);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->parent_path().parent_path(), dir.path());
    EXPECT_EQ(file->filename(), "setup.exe");
    EXPECT_EQ(fs::status(file->parent_path()).permissions() & perms::all, perms::owner_all);
    EXPECT_EQ(fs::status(*file).permissions() & perms::all,
              executable ? perms::owner_all : (perms::owner_read | perms::owner_write));
    EXPECT_EQ(testing::read_file(*file), std::string("#!\0\xFF", 4));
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
