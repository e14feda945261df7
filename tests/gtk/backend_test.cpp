/*
 * Checks separate parts of the GTK back end without opening a window: shortcut translation, lookup
 * of the packaged page files, the page's content security policy and the choice of a file for the
 * tray picture. The page tests compare against the files below MORVANE_UI_DIR, read while the test
 * runs, so that folder has to be there at run time and match the build. No state passes between
 * the tests, and the tray test writes only inside its own temporary folder.
 */
#include <gtest/gtest.h>
#include <sodium.h>

#include <filesystem>

#include "app/config.hpp"
#include "backends/gtk/shortcut.hpp"
#include "backends/gtk/tray.hpp"
#include "platform/common/packaged_page.hpp"
#include "support/temp_dir.hpp"

namespace morvane::backends::gtk {
namespace {

namespace fs = std::filesystem;

TEST(Shortcut, ReadsTheProgramsNotation) {
  struct Row {
    std::string_view shortcut, accelerator;
  };
  // An empty accelerator is the answer for a shortcut that cannot be translated: a modifier with
  // no key after it, an unknown modifier, or empty text. A lone key needs no modifier and passes
  // through unchanged.
  const Row rows[] = {
      {"Ctrl+Shift+D", "<Ctrl><Shift>D"},
      {"Alt+F4", "<Alt>F4"},
      {"D", "D"},
      {"Ctrl+", ""},
      {"Hyper+D", ""},
      {"", ""},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(KeybinderShortcut::to_accelerator(row.shortcut), row.accelerator) << row.shortcut;
  }
}

TEST(PackagedPage, ServesExactlyTheFourFilesAsBuilt) {
  for (std::string_view name : {"index.html", "app.js", "styles.css", "icon.png"}) {
    const auto served = platform::common::packaged_file("/" + std::string(name));
    // Has to stop the test, since `served` is dereferenced below.
    ASSERT_TRUE(served.has_value()) << name;
    auto original = test_support::read_file(fs::path(MORVANE_UI_DIR) / name);
    if (name == "index.html") {
      // The Linux build marks the page's root element with its platform, and changes nothing else.
      constexpr std::string_view kRoot = "<html lang=\"en\">";
      const auto at = original.find(kRoot);
      // With npos the replace below would throw instead of failing with a clear message.
      ASSERT_NE(at, std::string::npos);
      original.replace(at, kRoot.size(), "<html lang=\"en\" data-platform=\"linux\">");
    }
    EXPECT_EQ(std::string(served->bytes.begin(), served->bytes.end()), original) << name;
  }
  // The lookup takes the exact path with its leading slash: no default page for "/", no case
  // folding and no resolving of "..".
  for (std::string_view missing :
       {"/", "/index.htm", "index.html", "/../ui/app.js", "/INDEX.HTML"}) {
    EXPECT_FALSE(platform::common::packaged_file(missing).has_value()) << missing;
  }
}

TEST(PackagedPage, PolicyNamesTheScriptByItsHash) {
  // sodium_init gives 0 the first time and 1 when already initialised; only a negative result is a
  // failure.
  ASSERT_GE(sodium_init(), 0);
  const auto script = test_support::read_file(fs::path(MORVANE_UI_DIR) / "app.js");
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(script.data()), script.size());
  // The length counts the closing NUL: 32 digest bytes become 44 characters plus one, so `encoded`
  // can be used as a C string.
  char encoded[sodium_base64_ENCODED_LEN(sizeof digest, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(encoded, sizeof encoded, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);

  const auto policy = platform::common::policy_with_script_hash(app::content_security_policy());
  EXPECT_EQ(policy,
            "default-src 'self'; script-src 'self' 'sha256-" + std::string(encoded) +
                "'; style-src 'self'; img-src 'self' data:; connect-src ipc: "
                "http://ipc.localhost; object-src 'none'; frame-src 'none'; base-uri 'none'");
}

TEST(TrayPicture, GoesToTheFirstPrivateFolderThatTakesItAndNeverStopsTheTray) {
  test_support::TempDir dir;
  test_support::write_file(dir.path() / "file", "a runtime folder that is a file");
  const fs::path runtime = dir.path() / "runtime" / "app";
  const fs::path cache = dir.path() / "cache" / "app";
  // A path below a regular file cannot be created by any user, root included, which a folder with
  // its write permission removed would not ensure.
  const fs::path blocked = dir.path() / "file" / "app";
  const unsigned char png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  struct Row {
    const char* name;
    std::vector<fs::path> folders;
    std::string shown;
  };
  const Row rows[] = {
      {"the runtime folder", {runtime, cache}, (runtime / "morvane-tray.png").string()},
      {"a runtime folder that is a file", {blocked, cache}, (cache / "morvane-tray.png").string()},
      {"no folder takes it", {blocked}, "theme-name"},
      {"no folder at all", {}, "theme-name"},
  };
  for (const auto& row : rows) {
    const auto shown = tray_picture(row.folders, png, "theme-name");
    ASSERT_TRUE(shown.has_value()) << row.name;
    EXPECT_EQ(*shown, row.shown) << row.name;
    // The theme name is the fallback and no path, so there is a file to compare only when a folder
    // took the picture.
    if (*shown != "theme-name") {
      EXPECT_EQ(test_support::read_file(*shown), std::string(std::begin(png), std::end(png)))
          << row.name;
    }
  }

  // The folder here can be written, so the error comes from the empty picture alone; it is not
  // covered by the theme name.
  const auto missing = tray_picture(std::vector<fs::path>{cache}, {}, "theme-name");
  ASSERT_FALSE(missing.has_value()) << "a build without the picture has no tray";
  EXPECT_EQ(missing.error().kind, platform::ErrorKind::kNotFound);
}

}  // namespace
}  // namespace morvane::backends::gtk
