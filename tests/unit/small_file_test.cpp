/*
 * Checks a size-limited file reader on a POSIX system against one table of cases. Each row builds
 * its target in a new temporary folder and returns the path to read; the loop then compares the
 * result, text or error, with the row's. The rows move from plain files around the limit, through
 * links, to things that open but are no regular file.
 */
#include "base/small_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include "support/temp_dir.hpp"

namespace morvane::base {
namespace {

namespace fs = std::filesystem;
using test_support::TempDir;
using test_support::write_file;

// The short texts below fit in 16 bytes, while the line in /proc/self/stat, with its dozens of
// fields, does not.
constexpr std::size_t kLimit = 16;

TEST(SmallFile, ReadsRegularFilesOnlyAndWithinTheLimit) {
  struct Row {
    const char* name;
    // Makes what the reader is pointed at, `target`, and returns the path to read.
    std::function<fs::path(const fs::path& folder)> make;
    // Two std::expected values are equal only if both hold equal values or both hold equal errors,
    // so one comparison covers success and failure.
    std::expected<std::string, FileReadError> expected;
  };
  const std::string at_limit(kLimit, 'x');
  const Row rows[] = {
      {"regular file",
       [](const fs::path& folder) {
         write_file(folder / "f", "content");
         return folder / "f";
       },
       "content"},
      {"empty file",
       [](const fs::path& folder) {
         write_file(folder / "f", "");
         return folder / "f";
       },
       ""},
      {"exactly at the limit",
       [&](const fs::path& folder) {
         write_file(folder / "f", at_limit);
         return folder / "f";
       },
       at_limit},
      {"one byte over the limit",
       [&](const fs::path& folder) {
         write_file(folder / "f", at_limit + "x");
         return folder / "f";
       },
       std::unexpected(FileReadError::kTooLarge)},
      {"a file reporting size 0 that holds more (/proc)",
       [](const fs::path&) { return fs::path("/proc/self/stat"); },
       std::unexpected(FileReadError::kTooLarge)},
      {"link to a regular file",
       [](const fs::path& folder) {
         write_file(folder / "f", "linked");
         // A relative target is resolved from the link's own folder, so this means the file beside
         // it.
         fs::create_symlink("f", folder / "link");
         return folder / "link";
       },
       "linked"},
      {"missing", [](const fs::path& folder) { return folder / "missing"; },
       std::unexpected(FileReadError::kNotFound)},
      {"dangling link",
       [](const fs::path& folder) {
         fs::create_symlink("missing", folder / "link");
         return folder / "link";
       },
       std::unexpected(FileReadError::kNotFound)},
      {"a path component is a regular file",
       [](const fs::path& folder) {
         write_file(folder / "f", "x");
         return folder / "f" / "inner";
       },
       std::unexpected(FileReadError::kNotFound)},
      // Opened the ordinary way, a pipe without a writer would block this test for ever.
      {"pipe without a writer",
       [](const fs::path& folder) {
         // EXPECT rather than ASSERT, whose bare return does not compile in a lambda that returns
         // a path.
         EXPECT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
         return folder / "fifo";
       },
       std::unexpected(FileReadError::kNotRegular)},
      {"folder", [](const fs::path& folder) { return folder; },
       std::unexpected(FileReadError::kNotRegular)},
      {"endless device", [](const fs::path&) { return fs::path("/dev/zero"); },
       std::unexpected(FileReadError::kNotRegular)},
      {"link to an endless device",
       [](const fs::path& folder) {
         fs::create_symlink("/dev/zero", folder / "link");
         return folder / "link";
       },
       std::unexpected(FileReadError::kNotRegular)},
      {"link loop",
       [](const fs::path& folder) {
         // Each link leads to the other, so following them never reaches a file; that is expected
         // as kRead, not as kNotFound.
         fs::create_symlink("b", folder / "a");
         fs::create_symlink("a", folder / "b");
         return folder / "a";
       },
       std::unexpected(FileReadError::kRead)},
  };
  for (const auto& row : rows) {
    // A new one for each row, as the rows reuse names such as "f" and "link".
    TempDir dir;
    const auto path = row.make(dir.path());
    EXPECT_EQ(read_small_file(path, kLimit), row.expected) << row.name;
  }
}

}  // namespace
}  // namespace morvane::base
