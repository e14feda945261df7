/*
 * Checks the size-limited file reader on Windows. The first test runs a table of cases, each
 * building its target in a new temporary folder and comparing the text or error that comes back.
 * The second needs a live pipe server, so it stands apart and creates and closes the pipe itself.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <functional>
#include <string>

#include "base/small_file.hpp"
#include "support/temp_dir.hpp"

namespace morvane::base {
namespace {

namespace fs = std::filesystem;
using test_support::TempDir;
using test_support::write_file;

constexpr std::size_t kLimit = 16;

TEST(SmallFile, ReadsRegularFilesOnlyAndWithinTheLimit) {
  struct Row {
    const char* name;
    std::function<fs::path(const fs::path& folder)> make;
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
      {"hidden read-only file",
       [](const fs::path& folder) {
         // Written before the attributes are set, since a file marked read-only can no longer be
         // opened for writing.
         write_file(folder / "f", "hidden");
         ::SetFileAttributesW((folder / "f").c_str(),
                              FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY);
         return folder / "f";
       },
       "hidden"},
      {"missing", [](const fs::path& folder) { return folder / "missing"; },
       std::unexpected(FileReadError::kNotFound)},
      {"a path component is a regular file",
       [](const fs::path& folder) {
         write_file(folder / "f", "x");
         return folder / "f" / "inner";
       },
       std::unexpected(FileReadError::kNotFound)},
      {"folder", [](const fs::path& folder) { return folder; },
       std::unexpected(FileReadError::kNotRegular)},
      {"endless device", [](const fs::path&) { return fs::path(L"\\\\.\\NUL"); },
       std::unexpected(FileReadError::kNotRegular)},
  };
  for (const auto& row : rows) {
    // Lives until the end of the loop body, so the attributes are reset below before its
    // destructor runs; DeleteFileW refuses a file still marked read-only. In rows that make no "f"
    // the reset fails, and its result is ignored.
    TempDir dir;
    const auto path = row.make(dir.path());
    EXPECT_EQ(read_small_file(path, kLimit), row.expected) << row.name;
    ::SetFileAttributesW((dir.path() / "f").c_str(), FILE_ATTRIBUTE_NORMAL);
  }
}

// A pipe that another program serves is not a file: reading it could wait for ever.
TEST(SmallFile, ANamedPipeIsRefusedWithoutWaiting) {
  const wchar_t* name = L"\\\\.\\pipe\\morvane-small-file-test";
  // This end may only write and never does, so a client that opened the pipe and read from it
  // would wait.
  const HANDLE pipe = ::CreateNamedPipeW(name, PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1,
                                         0, 0, 0, nullptr);
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
  // EXPECT lets the test go on to close the handle even when the comparison fails.
  EXPECT_EQ(read_small_file(fs::path(name), kLimit), std::unexpected(FileReadError::kNotRegular));
  ::CloseHandle(pipe);
}

}  // namespace
}  // namespace morvane::base
