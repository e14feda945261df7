/*
 * Tests how the notifications setting is read from and written to preferences.json. The first
 * tests call parse_preferences and serialize_preferences on plain text; the PreferencesStore tests
 * go through load_preferences and save_preferences with a real temporary folder behind the fake
 * path service. Loading never reports an error: whatever cannot be read gives notifications off
 * and leaves the disk as it was. Saving does report, with one message for a folder that cannot be
 * resolved and another for a failed write, and a failed save must keep the previous file and leave
 * no temporary one.
 */
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "controls/preferences_file.hpp"
#include "support/fake_platform.hpp"
#include "support/folder_listing.hpp"
#include "support/temp_dir.hpp"

namespace morvane::controls {
namespace {

namespace fs = std::filesystem;
using test_support::FakeApp;
using test_support::folder_listing;
using test_support::read_file;
using test_support::TempDir;
using test_support::write_file;

TEST(PreferencesFile, ParsesExactlyWhatIsAccepted) {
  struct Row {
    const char* name;
    // A view with its own length, so that a row can hold a NUL. In the last row the object is 22
    // bytes and the NUL makes 23; without the length the view would end before it.
    std::string_view text;
    std::optional<bool> expected;  // nullopt: unreadable
  };
  // Two shapes are accepted: an object with exactly one "notifications" member that is true or
  // false, and an array of exactly one boolean. Names are compared after decoding, so an escaped
  // spelling counts as the same name and as a repeat. Other members may hold numbers or escapes
  // that could not be converted, since their values are not used, but the document must still be
  // valid JSON in valid UTF-8.
  const Row rows[] = {
      {"compact true", R"({"notifications":true})", true},
      {"compact false", R"({"notifications":false})", false},
      {"spread over lines", "{\n  \"notifications\" :\ttrue\r\n}\n", true},
      {"whitespace around the document", " \n{\"notifications\":true} \n", true},
      {"extra members ignored", R"({"theme":"dark","notifications":true,"n":[1,{"x":null}]})",
       true},
      {"duplicate extra members ignored", R"({"a":1,"a":2,"notifications":true})", true},
      {"nested notifications is another member",
       R"({"x":{"notifications":false},"notifications":true})", true},
      {"one-element array", "[true]", true},
      {"one-element array false", " [ false ] ", false},
      {"number beyond a double in another member", R"({"zoom":1e400,"notifications":true})", true},
      {"unpaired surrogate escape in another member", R"({"name":"\ud800","notifications":true})",
       true},
      {"unpaired surrogate escape in another member's name",
       R"({"\udc00":0,"notifications":false})", false},
      {"both nested in another member", R"({"x":[{"y":-1e400},"\ud800"],"notifications":true})",
       true},
      {"escaped member name", R"({"notific\u0061tions":true})", true},
      {"named twice, once escaped", R"({"notifications":true,"notific\u0061tions":true})",
       std::nullopt},
      {"number beyond a double as the value", R"({"notifications":1e400})", std::nullopt},
      {"unpaired surrogate as the value", R"({"notifications":"\ud800"})", std::nullopt},
      {"invalid UTF-8 in another member's name", "{\"\xC0\xAF\":1,\"notifications\":true}",
       std::nullopt},
      {"empty object", "{}", std::nullopt},
      {"empty file", "", std::nullopt},
      {"only whitespace", " \n\t", std::nullopt},
      {"not JSON", "notifications=true", std::nullopt},
      {"string true", R"({"notifications":"true"})", std::nullopt},
      {"number", R"({"notifications":1})", std::nullopt},
      {"null", R"({"notifications":null})", std::nullopt},
      {"named twice, same value", R"({"notifications":true,"notifications":true})", std::nullopt},
      {"named twice, different values", R"({"notifications":false,"notifications":true})",
       std::nullopt},
      {"trailing text", R"({"notifications":true}x)", std::nullopt},
      {"two documents", R"({"notifications":true}{"notifications":true})", std::nullopt},
      {"trailing comma", R"({"notifications":true,})", std::nullopt},
      {"upper-case member", R"({"Notifications":true})", std::nullopt},
      {"capitalised literal", R"({"notifications":True})", std::nullopt},
      {"empty array", "[]", std::nullopt},
      {"two-element array", "[true,true]", std::nullopt},
      {"array of string", R"(["true"])", std::nullopt},
      {"bare boolean", "true", std::nullopt},
      {"byte-order mark", "\xEF\xBB\xBF{\"notifications\":true}", std::nullopt},
      {"invalid UTF-8 in another member", "{\"a\":\"\xFF\",\"notifications\":true}", std::nullopt},
      {"truncated write", R"({"notifications":tr)", std::nullopt},
      {"NUL after the object", std::string_view("{\"notifications\":true}\0", 23), std::nullopt},
  };
  for (const auto& row : rows) {
    const auto parsed = parse_preferences(row.text);
    if (row.expected) {
      // Stops before the value is read from an empty result.
      ASSERT_TRUE(parsed.has_value()) << row.name;
      EXPECT_EQ(parsed->notifications, *row.expected) << row.name;
    } else {
      EXPECT_FALSE(parsed.has_value()) << row.name;
    }
  }
}

TEST(PreferencesFile, CompactFormIs22Or23Bytes) {
  EXPECT_EQ(serialize_preferences({true}), R"({"notifications":true})");
  EXPECT_EQ(serialize_preferences({true}).size(), 22u);
  EXPECT_EQ(serialize_preferences({false}), R"({"notifications":false})");
  EXPECT_EQ(serialize_preferences({false}).size(), 23u);
  // What is written must read back as the same value, for both values.
  for (bool value : {true, false}) {
    EXPECT_EQ(parse_preferences(serialize_preferences({value})), Preferences{value});
  }
}

// The public JSON conformance suite: no document that must be rejected reads as preferences, and
// of those that must be accepted only the one-element boolean arrays do.
TEST(PreferencesFile, ConformanceSuite) {
  const fs::path suite = fs::path(MORVANE_SHARED_TESTDATA) / "JSONTestSuite" / "test_parsing";
  // The suite is optional test data, so a machine without it skips this test and does not fail.
  if (!fs::is_directory(suite)) GTEST_SKIP() << "no conformance suite at " << suite;
  int files = 0;
  for (const auto& entry : fs::directory_iterator(suite)) {
    const auto name = entry.path().filename().string();
    const auto parsed = parse_preferences(read_file(entry.path()));
    // The suite marks its files by prefix: "n_" must be rejected and "y_" accepted. Files with
    // another prefix are parsed with no expected result, so for them the test shows just that
    // parsing comes to an end.
    if (name.starts_with("n_")) {
      EXPECT_FALSE(parsed.has_value()) << name;
    }
    if (name.starts_with("y_")) {
      // Valid JSON is not enough to be preferences, so for the other "y_" files the expected
      // result is empty.
      const std::optional<Preferences> expected =
          name == "y_structure_true_in_array.json" ? std::optional(Preferences{true})
          : name == "y_array_false.json"           ? std::optional(Preferences{false})
                                                   : std::nullopt;
      EXPECT_EQ(parsed, expected) << name;
    }
    ++files;
  }
  // An empty folder would otherwise pass without testing anything.
  EXPECT_GT(files, 0);
}

// Gives each test a fresh temporary folder and a fake app whose settings folder lies inside it.
class PreferencesStore : public ::testing::Test {
 protected:
  // Two levels that do not exist yet, so tests can see whether loading leaves them missing and
  // saving creates them.
  void SetUp() override { app.path_service.dir = dir.path() / "config" / "app.morvane.desktop"; }
  // Reads through the optional folder, so it must not be called after a test has reset it.
  fs::path file() const { return *app.path_service.dir / "preferences.json"; }
  static std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
      names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no fixed order, and the callers compare complete lists.
    std::ranges::sort(names);
    return names;
  }

  TempDir dir;
  FakeApp app;
};

TEST_F(PreferencesStore, MissingFileGivesDefaultAndCreatesNothing) {
  EXPECT_FALSE(load_preferences(app).notifications);
  // Reading the default must not create the settings folder as a side effect.
  EXPECT_FALSE(fs::exists(*app.path_service.dir));
}

TEST_F(PreferencesStore, UnresolvableFolderGivesDefault) {
  // An empty optional stands for a platform that cannot name a settings folder.
  app.path_service.dir.reset();
  EXPECT_FALSE(load_preferences(app).notifications);
}

TEST_F(PreferencesStore, MalformedFileGivesDefaultAndIsLeftAlone) {
  fs::create_directories(*app.path_service.dir);
  write_file(file(), R"({"notifications":"true"})");
  EXPECT_FALSE(load_preferences(app).notifications);
  EXPECT_EQ(read_file(file()), R"({"notifications":"true"})");
}

// Start-up reads whatever stands at the preferences path: only a regular file of a sane size is
// read, and nothing else may block start-up, fill its memory or be changed by it.
TEST_F(PreferencesStore, OnlyASmallRegularFileIsRead) {
  struct Row {
    const char* name;
    // Puts the row's object at the preferences path. It returns nothing, as ASSERT needs inside a
    // function, and a failed ASSERT there leaves the function and not the test.
    std::function<void(const fs::path& file)> make;
    bool expected;
  };
  const std::string valid = R"({"notifications":true})";
  // Fills up with trailing spaces, which the parser accepts, so the size alone decides the two
  // limit rows. The size must be at least the 22 bytes of the valid text, or the subtraction would
  // wrap around.
  const auto padded = [&](std::size_t size) {
    return valid + std::string(size - valid.size(), ' ');
  };
  // A link is followed, and what it leads to is judged. Opening a pipe that has no writer normally
  // blocks the reader, and /dev/zero never ends, so a loader without these checks would hang or
  // fill memory on those rows.
  const Row rows[] = {
      {"regular file", [&](const fs::path& file) { write_file(file, valid); }, true},
      {"padded to the limit",
       [&](const fs::path& file) { write_file(file, padded(kPreferencesMaxBytes)); }, true},
      {"padded one byte past the limit",
       [&](const fs::path& file) { write_file(file, padded(kPreferencesMaxBytes + 1)); }, false},
      {"link to a regular file",
       [&](const fs::path& file) {
         write_file(file.parent_path() / "elsewhere.json", valid);
         // The relative target is resolved from the folder that holds the link.
         fs::create_symlink("elsewhere.json", file);
       },
       true},
      {"pipe without a writer",
       [](const fs::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, false},
      {"link to an endless device",
       [](const fs::path& file) { fs::create_symlink("/dev/zero", file); }, false},
      {"folder holding a valid file",
       [&](const fs::path& file) {
         // The name matches but is a folder; the valid file inside it must not be found by
         // mistake.
         fs::create_directory(file);
         write_file(file / "preferences.json", valid);
       },
       false},
  };
  for (const auto& row : rows) {
    // Rows leave links, pipes and folders behind, so each starts from an empty settings folder.
    fs::remove_all(*app.path_service.dir);
    fs::create_directories(*app.path_service.dir);
    row.make(file());
    // Taken after the row's object is in place, so a difference later on comes from loading.
    const auto before = folder_listing(*app.path_service.dir);
    EXPECT_EQ(load_preferences(app).notifications, row.expected) << row.name;
    EXPECT_EQ(folder_listing(*app.path_service.dir), before)
        << row.name << ": loading changed a file";
  }
}

TEST_F(PreferencesStore, SaveCreatesFolderAndWritesCompactFile) {
  ASSERT_TRUE(save_preferences(app, true));
  EXPECT_EQ(read_file(file()), R"({"notifications":true})");
  EXPECT_EQ(fs::file_size(file()), 22u);
  EXPECT_TRUE(load_preferences(app).notifications);

  ASSERT_TRUE(save_preferences(app, false));
  // Going from true to false makes the file one byte longer, 22 to 23, so the second save must
  // have replaced the first.
  EXPECT_EQ(fs::file_size(file()), 23u);
  EXPECT_FALSE(load_preferences(app).notifications);
  // The file stands alone, so neither save left its temporary file behind.
  EXPECT_EQ(names_in(*app.path_service.dir), std::vector<std::string>{"preferences.json"});
}

// The save goes through the same replacement as every file the program writes (tested in full
// with it); here, that the user's protections reach the page as a failed save.
TEST_F(PreferencesStore, SaveHonoursTheUsersFile) {
  struct Row {
    const char* name;
    std::function<void(const fs::path& file)> make;
    bool saved;
  };
  // Both rows start with false and save true, so a write that got through is visible in the
  // content.
  const Row rows[] = {
      {"read-only file",
       [](const fs::path& file) {
         write_file(file, R"({"notifications":false})");
         // Renaming over a file needs write permission on the folder and not on the file, so a
         // plain replacement would succeed here. The save is expected to respect the file's own
         // read-only mark.
         fs::permissions(file, fs::perms::owner_read);
       },
       false},
      {"link to the user's own file",
       [](const fs::path& file) {
         write_file(file.parent_path() / "mine.json", R"({"notifications":false})");
         fs::permissions(file.parent_path() / "mine.json",
                         fs::perms::owner_read | fs::perms::owner_write);
         fs::create_symlink("mine.json", file);
       },
       true},
  };
  for (const auto& row : rows) {
    fs::remove_all(*app.path_service.dir);
    fs::create_directories(*app.path_service.dir);
    row.make(file());
    const auto before = folder_listing(*app.path_service.dir);
    const auto saved = save_preferences(app, true);
    if (!row.saved) {
      ASSERT_FALSE(saved) << row.name;
      EXPECT_EQ(saved.error(), "Settings could not be saved") << row.name;
      // A refused save must leave the folder as it found it.
      EXPECT_EQ(folder_listing(*app.path_service.dir), before) << row.name;
      continue;
    }
    ASSERT_TRUE(saved) << row.name;
    // The link itself must survive: a rename onto its path would put a regular file in its place
    // and leave mine.json with the old value.
    EXPECT_TRUE(fs::is_symlink(file())) << row.name;
    EXPECT_EQ(read_file(file()), R"({"notifications":true})") << row.name;
    // status() follows the link, so these are the permissions of mine.json, which the replacement
    // has to carry over.
    EXPECT_EQ(fs::status(file()).permissions(), fs::perms::owner_read | fs::perms::owner_write)
        << row.name;
    EXPECT_TRUE(load_preferences(app).notifications) << row.name;
  }
}

// A save killed between writing its temporary file and renaming it leaves that file for good;
// the next save removes it, and only it.
TEST_F(PreferencesStore, SaveRemovesTheTemporaryFileOfAKilledSave) {
  fs::create_directories(*app.path_service.dir);
  const auto& d = *app.path_service.dir;
  // A leftover as a save names it: a dot, the file name, another dot and six characters.
  write_file(d / ".preferences.json.Ab3xY9", R"({"notifications":)");
  // Near misses that must stay: five characters here, an extra ending on the next file, and then a
  // folder whose name fits the pattern.
  write_file(d / ".preferences.json.Ab3xY", "mine");
  write_file(d / ".preferences.json.Ab3xY9.bak", "mine");
  fs::create_directory(d / ".preferences.json.Dir123");

  ASSERT_TRUE(save_preferences(app, true));
  // The six-character file is gone and the three others remain. Names with a leading dot sort
  // before "preferences.json".
  EXPECT_EQ(names_in(d),
            (std::vector<std::string>{".preferences.json.Ab3xY", ".preferences.json.Ab3xY9.bak",
                                      ".preferences.json.Dir123", "preferences.json"}));
  EXPECT_EQ(read_file(file()), R"({"notifications":true})");
}

TEST_F(PreferencesStore, UnresolvableFolderIsReportedAsSuch) {
  app.path_service.dir.reset();
  // A message of its own, apart from the one for a write that failed.
  EXPECT_EQ(save_preferences(app, true).error(), "Settings directory unavailable");
}

TEST_F(PreferencesStore, FolderBlockedByRegularFileCannotBeSaved) {
  // A regular file stands where the parent of the settings folder belongs, so the folder cannot be
  // created. It must not be removed to make room.
  write_file(dir.path() / "config", "not a folder");
  EXPECT_EQ(save_preferences(app, true).error(), "Settings could not be saved");
  EXPECT_EQ(read_file(dir.path() / "config"), "not a folder");
}

TEST_F(PreferencesStore, FailedReplaceKeepsPreviousFileAndLeavesNoTemporary) {
  // A folder standing where the file goes is not replaced, and the failure leaves nothing behind.
  fs::create_directories(file() / "occupied");
  EXPECT_EQ(save_preferences(app, true).error(), "Settings could not be saved");
  // The one name left is the folder itself; a temporary file would show up beside it.
  EXPECT_EQ(names_in(*app.path_service.dir), std::vector<std::string>{"preferences.json"});
  EXPECT_TRUE(fs::is_directory(file()));
}

// A read-only file system, made for real: a read-only bind mount of the settings folder inside a
// private mount namespace of a child process. Root ignores permission bits, but not this.
TEST_F(PreferencesStore, ReadOnlyFileSystemKeepsPreviousFile) {
  ASSERT_TRUE(save_preferences(app, true));
  const std::string folder = app.path_service.dir->string();
  // The mounts are made in a child process, so they end with it and the test program keeps its own
  // view of the file system.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The order matters. The child first gets its own mount namespace, then marks all mounts
    // private so that nothing spreads back to the host. The folder is bound onto itself to become
    // a mount point, and only then can that mount alone be made read-only. These calls need
    // privileges, and status 77 tells the parent that they were not granted.
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
      ::_exit(77);
    }
    // Saves the opposite of what the file holds, so a write that got through would change the
    // content checked next.
    const auto saved = save_preferences(app, false);
    const bool intact = read_file(file()) == R"({"notifications":true})";
    const bool clean =
        names_in(*app.path_service.dir) == std::vector<std::string>{"preferences.json"};
    // A failed EXPECT in the child would not reach the parent, so the three results are folded
    // into the exit status: 0 when all hold, 1 otherwise. The child leaves through _exit, which
    // runs no destructors and no test teardown, so the temporary folder stays for the parent.
    const bool right_message = !saved && saved.error() == "Settings could not be saved";
    ::_exit(right_message && intact && clean ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // The exit status has a meaning only if the child ended by itself; a child killed by a signal
  // fails here.
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no private mount namespace here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "save on a read-only mount misbehaved";
  // Read again by the parent, outside the child's read-only mount, to confirm that the file on
  // disk still has the first value.
  EXPECT_EQ(read_file(file()), R"({"notifications":true})");
}

}  // namespace
}  // namespace morvane::controls
