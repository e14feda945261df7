/*
 * Runs XdgAutostart against real files in a temporary configuration folder, then checks the
 * entry's text, what GLib makes of it and the listing of the whole folder. The folder and the
 * environment variable that names it are shared by the fixture's tests, so reset() empties it
 * before each test and again before each table row. The program's path comes from a callback that
 * reads a fixture member, which lets a test change the path between two calls of enable(). One
 * test needs no folder and checks the escaping of string values alone.
 */
#include <glib.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "backends/gtk/desktop_entry.hpp"
#include "backends/gtk/xdg_autostart.hpp"
#include "support/folder_listing.hpp"
#include "support/temp_dir.hpp"

namespace morvane::backends::gtk {
namespace {

namespace fs = std::filesystem;
using platform::ErrorKind;
using test_support::folder_listing;
using test_support::read_file;
using test_support::write_file;

constexpr const char* kProgram = "/opt/morvane/morvane-desktop";
// What enable() writes for kProgram.
constexpr std::string_view kEntry =
    "[Desktop Entry]\nType=Application\nName=Morvane\n"
    "Exec=/opt/morvane/morvane-desktop --startup\nX-GNOME-Autostart-enabled=true\n";

// GLib reads XDG_CONFIG_HOME once per process, so every test here shares one folder, emptied
// before each.
const fs::path& config_home() {
  // Static, so the first call creates the folder and later calls return the same one. It must come
  // before the next line, which puts its path into the environment.
  static const test_support::TempDir dir;
  // Kept in a static only so that setenv runs once. The 1 replaces an inherited value, which would
  // otherwise stay in force.
  static const bool set = ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1) == 0;
  EXPECT_TRUE(set);
  return dir.path();
}

class Autostart : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(fs::path(g_get_user_config_dir()), config_home());
    reset();
    // The name becomes both the entry's file name and its Name value; the argument ends up after
    // the program on the Exec line.
    autostart.configure({"Morvane", {"--startup"}});
  }
  // Removes the folder itself and makes it anew, since some rows write straight into it. Links are
  // removed without being followed, so a row may point one at a device.
  void reset() {
    fs::remove_all(config_home());
    fs::create_directories(config_home());
  }
  fs::path entry() const { return config_home() / "autostart" / "Morvane.desktop"; }

  fs::path program = kProgram;
  // The callback returns whatever the member above holds when it is called, so assigning to
  // program is enough to change what the next enable() writes.
  XdgAutostart autostart{[this] { return program; }};
};

TEST_F(Autostart, EntryFollowsTheSwitchAndTheDesktopsOwnOffFlags) {
  XdgAutostart running;  // the real program's path
  running.configure({"Morvane", {"--startup"}});

  // The result is either a bool or an error, and an error equals neither true nor false; this
  // therefore also checks that the query succeeded.
  EXPECT_EQ(running.is_enabled(), false);
  EXPECT_TRUE(running.disable()) << "removing a missing entry is not an error";
  ASSERT_TRUE(running.enable());
  ASSERT_TRUE(running.enable()) << "enabling twice rewrites the same entry";
  const auto text = read_file(entry());
  // Here the link names the test binary. It is compared unquoted, so the build folder's path must
  // hold no character that the Exec line would quote or escape, such as a space.
  const auto self = fs::read_symlink("/proc/self/exe").string();
  EXPECT_NE(text.find("\nExec=" + self + " --startup\n"), std::string::npos) << text;
  EXPECT_EQ(running.is_enabled(), true);

  // The added line falls into the [Desktop Entry] group, the only one in the file. Enabling
  // afterwards has to get rid of it, or the entry would stay off.
  write_file(entry(), text + "Hidden=true\n");
  EXPECT_EQ(running.is_enabled(), false);
  ASSERT_TRUE(running.enable());
  EXPECT_EQ(running.is_enabled(), true);
  write_file(entry(), "[Desktop Entry]\nExec=x\nX-GNOME-Autostart-enabled=false\n");
  EXPECT_EQ(running.is_enabled(), false);

  // A damaged file counts as off, not as an error, and does not stop enable() from writing a good
  // one.
  write_file(entry(), "not a desktop entry");
  EXPECT_EQ(running.is_enabled(), false) << "an unreadable entry starts nothing";
  ASSERT_TRUE(running.enable()) << "and is replaced";
  EXPECT_EQ(running.is_enabled(), true);

  ASSERT_TRUE(running.disable());
  EXPECT_FALSE(fs::exists(entry()));
  EXPECT_EQ(running.is_enabled(), false);
}

// Each row's Exec value as written, and what a desktop makes of it: GLib's reading of the value,
// field codes expanded (%% is the only one), then its command-line parsing.
TEST_F(Autostart, ExecLineStartsExactlyTheProgram) {
  struct Row {
    const char* name;
    std::string program;
    std::string_view exec;
  };
  // Two layers of escaping meet here. Inside double quotes a backslash goes before a double quote,
  // backquote, dollar or backslash; then the key file's own escaping doubles each backslash. So
  // a"b becomes a\"b and then a\\"b, and a single backslash ends up as four. A percent sign is
  // doubled without needing quotes, and a newline is written as \n by the second layer alone.
  const Row rows[] = {
      {"plain path", "/opt/morvane/morvane-desktop", "/opt/morvane/morvane-desktop --startup"},
      {"space", "/opt/Morvane Desktop/morvane", R"("/opt/Morvane Desktop/morvane" --startup)"},
      {"percent", "/opt/100%/morvane", "/opt/100%%/morvane --startup"},
      {"percent and space", "/opt/50% off/m", R"("/opt/50%% off/m" --startup)"},
      {"double quote", R"(/opt/a"b/morvane)", R"("/opt/a\\"b/morvane" --startup)"},
      {"backquote", "/opt/a`b/morvane", R"("/opt/a\\`b/morvane" --startup)"},
      {"dollar", "/opt/$HOME/morvane", R"("/opt/\\$HOME/morvane" --startup)"},
      {"backslash", R"(/opt/a\b/morvane)", R"("/opt/a\\\\b/morvane" --startup)"},
      {"newline", "/opt/a\nb/morvane", R"("/opt/a\nb/morvane" --startup)"},
      {"tab", "/opt/a\tb/morvane", R"("/opt/a\tb/morvane" --startup)"},
      {"carriage return", "/opt/a\rb/morvane", R"("/opt/a\rb/morvane" --startup)"},
      {"single quote", "/opt/it's/morvane", R"("/opt/it's/morvane" --startup)"},
      {"other reserved characters", "/opt/a;b|c&d*e?f#g(h)i<j>k~/m",
       R"("/opt/a;b|c&d*e?f#g(h)i<j>k~/m" --startup)"},
      {"non-ASCII", "/opt/M\xC3\xBCller/morvane", "/opt/M\xC3\xBCller/morvane --startup"},
  };
  for (const auto& row : rows) {
    reset();
    program = row.program;
    ASSERT_TRUE(autostart.enable()) << row.name;
    const auto text = read_file(entry());
    // The newlines on both sides pin the whole line, so extra text after --startup would fail.
    EXPECT_NE(text.find("\nExec=" + std::string(row.exec) + "\n"), std::string::npos)
        << row.name << ": " << text;

    GKeyFile* file = g_key_file_new();
    ASSERT_TRUE(g_key_file_load_from_data(file, text.data(), text.size(), G_KEY_FILE_NONE, nullptr))
        << row.name;
    gchar* exec = g_key_file_get_string(file, "Desktop Entry", "Exec", nullptr);
    g_key_file_free(file);
    ASSERT_NE(exec, nullptr) << row.name;
    std::string command;
    for (const char* c = exec; *c != '\0'; ++c) {
      command += *c;
      // Skips the second sign of a pair, so "/opt/100%%/morvane" becomes "/opt/100%/morvane".
      if (c[0] == '%' && c[1] == '%') ++c;
    }
    g_free(exec);
    gchar** argv = nullptr;
    // Undoes the quoting and splits at unquoted spaces; a path that was quoted wrongly would break
    // into several arguments or fail to parse.
    ASSERT_TRUE(g_shell_parse_argv(command.c_str(), nullptr, &argv, nullptr)) << row.name;
    std::vector<std::string> parsed(argv, argv + g_strv_length(argv));
    g_strfreev(argv);
    // Exactly two arguments: the path as it was given, byte for byte, and the flag.
    EXPECT_EQ(parsed, (std::vector<std::string>{row.program, "--startup"})) << row.name;
  }
}

TEST(DesktopEntry, StringValuesKeepEveryCharacter) {
  struct Row {
    const char* name;
    std::string_view value, escaped;
  };
  // Only the key file's layer applies here, so a percent sign stays single and nothing is quoted.
  // A leading space is written as \s because a key file drops blanks after the equals sign; the
  // space inside the same value needs no escape.
  const Row rows[] = {
      {"plain", "Morvane", "Morvane"},
      {"backslash", R"(a\b)", R"(a\\b)"},
      {"newline, tab and carriage return", "a\nb\tc\rd", R"(a\nb\tc\rd)"},
      {"leading space", " a b", R"(\sa b)"},
      {"percent is not special here", "100%", "100%"},
  };
  for (const auto& row : rows) EXPECT_EQ(desktop_entry_value(row.value), row.escaped) << row.name;
}

// /proc/self/exe names the program's file, or, once that file was deleted or replaced by an
// update, its old name followed by " (deleted)": no entry may start that.
TEST_F(Autostart, EnableRefusesAProgramWithoutAUsableFile) {
  struct Row {
    const char* name;
    std::string program;
  };
  const Row rows[] = {
      {"replaced while running", "/opt/morvane/morvane-desktop (deleted)"},
      {"unknown", ""},
      {"not UTF-8", "/opt/M\xFCller/morvane"},
  };
  for (const auto& row : rows) {
    reset();
    // A good entry is written first, so that the refusal can be seen to leave it alone.
    program = kProgram;
    ASSERT_TRUE(autostart.enable()) << row.name;
    const auto before = folder_listing(config_home());
    program = row.program;
    const auto enabled = autostart.enable();
    ASSERT_FALSE(enabled) << row.name;
    EXPECT_EQ(enabled.error().kind, ErrorKind::kFailed) << row.name;
    // The listing covers the whole folder, so a leftover temporary file would fail here too.
    EXPECT_EQ(folder_listing(config_home()), before) << row.name;
    EXPECT_EQ(read_file(entry()), kEntry) << row.name;
  }
}

// The entry is the user's file like the preferences: enabling replaces it under the same rules.
TEST_F(Autostart, EnableKeepsTheUsersLinksModesAndProtections) {
  using Lines = std::vector<std::string>;
  // folder_listing puts a file's content after its mode and a space, hence the leading space.
  const std::string entry_line = " " + std::string(kEntry);
  // With no error set, enable() must succeed. The lines describe the complete folder afterwards,
  // in the failing rows too.
  struct Row {
    const char* name;
    std::function<void(const fs::path& autostart_dir)> make;
    std::optional<ErrorKind> error;
    Lines after;
  };
  const Row rows[] = {
      {"no folder yet", [](const fs::path&) {}, std::nullopt,
       Lines{"autostart folder", "autostart/Morvane.desktop file 644" + entry_line}},
      {"owner-only entry stays owner-only",
       [](const fs::path& dir) {
         fs::create_directories(dir);
         write_file(dir / "Morvane.desktop", "old");
         // The mode is set on the old file, and the new content must appear under the same 600.
         fs::permissions(dir / "Morvane.desktop", fs::perms::owner_read | fs::perms::owner_write);
       },
       std::nullopt, Lines{"autostart folder", "autostart/Morvane.desktop file 600" + entry_line}},
      {"read-only entry is left as it was",
       [](const fs::path& dir) {
         fs::create_directories(dir);
         write_file(dir / "Morvane.desktop", "old");
         // Replacing a file by renaming another over it needs write permission on the folder only,
         // so the file's own mode has to be respected for this row to fail as expected.
         fs::permissions(dir / "Morvane.desktop", fs::perms::owner_read);
       },
       ErrorKind::kAccessDenied,
       Lines{"autostart folder", "autostart/Morvane.desktop file 400 old"}},
      {"link: the entry it names is replaced",
       [](const fs::path& dir) {
         fs::create_directories(dir);
         write_file(dir.parent_path() / "kept.desktop", "old");
         // The target is relative to the autostart folder, so it means kept.desktop one level up.
         // The link must survive and the new text must land in that file.
         fs::create_symlink("../kept.desktop", dir / "Morvane.desktop");
       },
       std::nullopt,
       Lines{"autostart folder", "autostart/Morvane.desktop link ../kept.desktop",
             "kept.desktop file 644" + entry_line}},
      {"autostart is a file", [](const fs::path& dir) { write_file(dir, "mine"); },
       ErrorKind::kFailed, Lines{"autostart file 644 mine"}},
  };
  for (const auto& row : rows) {
    reset();
    row.make(config_home() / "autostart");
    const auto enabled = autostart.enable();
    if (row.error) {
      ASSERT_FALSE(enabled) << row.name;
      EXPECT_EQ(enabled.error().kind, *row.error) << row.name;
    } else {
      EXPECT_TRUE(enabled) << row.name;
    }
    EXPECT_EQ(folder_listing(config_home()), row.after) << row.name;
  }
}

// The status query reads whatever stands at the entry's path, and changes none of it.
TEST_F(Autostart, StatusReadsOnlyADesktopEntryInAFile) {
  // A value means the query must answer with it, an error that it must fail with that kind. Bad
  // content in a regular file reads as off, while a pipe, a folder or a device is an error.
  struct Row {
    const char* name;
    std::function<void(const fs::path& entry)> make;
    std::expected<bool, ErrorKind> expected;
  };
  const auto text = [](std::string_view content) {
    return [content](const fs::path& entry) { write_file(entry, content); };
  };
  std::string garbage;
  // Holds each byte value once, starting with NUL.
  for (int byte = 0; byte < 256; ++byte) garbage += static_cast<char>(byte);
  // A working entry followed by 1,048,576 number signs. They would read as a comment, so a reader
  // without a size limit would answer true; the expected false shows that the size alone decides.
  const std::string huge = std::string(kEntry) + std::string(1 << 20, '#');
  const Row rows[] = {
      {"missing", [](const fs::path&) {}, false},
      {"the program's entry", text(kEntry), true},
      {"marked hidden", text(std::string(kEntry) + "Hidden=true\n"), false},
      {"switched off", text("[Desktop Entry]\nExec=x\nX-GNOME-Autostart-enabled=false\n"), false},
      {"binary garbage", text(garbage), false},
      {"text that is no key file", text("not a desktop entry"), false},
      {"no Exec", text("[Desktop Entry]\nType=Application\nName=Morvane\n"), false},
      {"another group only", text("[Other]\nExec=x\n"), false},
      {"far too large", text(huge), false},
      {"link to an entry",
       [](const fs::path& entry) {
         // The link's target is a plain name beside it, and the query follows it to a valid entry.
         write_file(entry.parent_path() / "elsewhere", kEntry);
         fs::create_symlink("elsewhere", entry);
       },
       true},
      {"dangling link", [](const fs::path& entry) { fs::create_symlink("missing", entry); }, false},
      // Read the ordinary way, a pipe without a writer would block the query for ever.
      {"pipe", [](const fs::path& entry) { ASSERT_EQ(::mkfifo(entry.c_str(), 0600), 0); },
       std::unexpected(ErrorKind::kFailed)},
      {"folder", [](const fs::path& entry) { fs::create_directory(entry); },
       std::unexpected(ErrorKind::kFailed)},
      {"link to an endless device",
       [](const fs::path& entry) { fs::create_symlink("/dev/zero", entry); },
       std::unexpected(ErrorKind::kFailed)},
  };
  for (const auto& row : rows) {
    reset();
    // The rows create something at the entry's path itself, so its folder must exist first.
    fs::create_directories(entry().parent_path());
    row.make(entry());
    const auto before = folder_listing(config_home());
    const auto enabled = autostart.is_enabled();
    // Asks whether an answer is expected at all, not whether that answer is true; the bool itself
    // is compared on the next line.
    if (row.expected) {
      EXPECT_EQ(enabled, *row.expected) << row.name;
    } else {
      ASSERT_FALSE(enabled) << row.name;
      EXPECT_EQ(enabled.error().kind, row.expected.error()) << row.name;
    }
    EXPECT_EQ(folder_listing(config_home()), before) << row.name;
  }
}

}  // namespace
}  // namespace morvane::backends::gtk
