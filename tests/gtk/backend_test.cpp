#include <gtest/gtest.h>
#include <sodium.h>

#include <filesystem>

#include "app/config.hpp"
#include "platform/gtk/asset_scheme.hpp"
#include "platform/gtk/shortcut.hpp"
#include "support/temp_dir.hpp"

namespace morvane::gtk {
namespace {

namespace fs = std::filesystem;

TEST(Shortcut, ReadsTheProgramsNotation) {
  struct Row {
    std::string_view shortcut, accelerator;
  };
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
    const auto served = packaged_file("/" + std::string(name));
    ASSERT_TRUE(served.has_value()) << name;
    const auto original = testing::read_file(fs::path(MORVANE_UI_DIR) / name);
    EXPECT_EQ(std::string(served->bytes.begin(), served->bytes.end()), original) << name;
  }
  for (std::string_view missing :
       {"/", "/index.htm", "index.html", "/../ui/app.js", "/INDEX.HTML"}) {
    EXPECT_FALSE(packaged_file(missing).has_value()) << missing;
  }
}

TEST(PackagedPage, PolicyNamesTheScriptByItsHash) {
  ASSERT_GE(sodium_init(), 0);
  const auto script = testing::read_file(fs::path(MORVANE_UI_DIR) / "app.js");
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(script.data()), script.size());
  char encoded[sodium_base64_ENCODED_LEN(sizeof digest, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(encoded, sizeof encoded, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);

  const auto policy = policy_with_script_hash(app::content_security_policy());
  EXPECT_EQ(policy,
            "default-src 'self'; script-src 'self' 'sha256-" + std::string(encoded) +
                "'; style-src 'self'; img-src 'self' data:; connect-src ipc: "
                "http://ipc.localhost; object-src 'none'; frame-src 'none'; base-uri 'none'");
}

}  // namespace
}  // namespace morvane::gtk
