/*
 * Checks signed_name_matches, which compares the file name in a signature's comment with the
 * download URL and the offered version. Each call passes comment, URL, version and installer
 * suffix, and expects one yes or no. The comment is read as tab-separated fields, and one without
 * a file field passes. A named file has to equal the URL's last path segment after unescaping, and
 * a version standing before the suffix has to be the offered one.
 */
#include "updates/signed_name.hpp"

#include <gtest/gtest.h>

#include <string>

namespace morvane::updates {
namespace {

// Passed explicitly, so the table gives the same results on every platform.
constexpr std::string_view kSuffix = "_x64-setup.exe";
const std::string kPilot = "https://workspace.morvane.test/desktop-updates/pilot/";

TEST(SignedName, TheSignedFileIsTheOneOfferedAtTheVersionOffered) {
  struct Row {
    const char* name;
    std::string comment;
    std::string url;
    const char* version;
    bool matches;
  };
  // The 1.2.3/ folder is in the URL but not in the signed name, which shows that only the last
  // segment is compared.
  const std::string kUrl = kPilot + "1.2.3/Morvane_1.2.3_x64-setup.exe";
  const Row rows[] = {
      {"minisign's default comment, prehashed",
       "timestamp:1797295348\tfile:Morvane_1.2.3_x64-setup.exe\thashed", kUrl, "1.2.3", true},
      {"minisign's default comment, legacy",
       "timestamp:1797295348\tfile:Morvane_1.2.3_x64-setup.exe", kUrl, "1.2.3", true},
      {"file field alone", "file:Morvane_1.2.3_x64-setup.exe", kUrl, "1.2.3", true},
      {"no file named", "timestamp:1797295348\tpilot build", kUrl, "1.2.3", true},
      {"empty comment", "", kUrl, "1.2.3", true},
      {"pre-release and build", "file:Morvane_2.0.0-rc.1+7_x64-setup.exe",
       kPilot + "Morvane_2.0.0-rc.1+7_x64-setup.exe", "2.0.0-rc.1+7", true},
      {"name escaped in the URL", "file:Morvane Desktop_1.2.3_x64-setup.exe",
       kPilot + "Morvane%20Desktop_1.2.3_x64-setup.exe", "1.2.3", true},
      {"name without a version", "file:Morvane_x64-setup.exe", kPilot + "Morvane_x64-setup.exe",
       "1.2.3", true},
      {"prefix then suffix", "file:_x64-setup.exe", kPilot + "_x64-setup.exe", "1.2.3", true},
      {"field before the version that is no version", "file:Morvane_latest_x64-setup.exe",
       kPilot + "Morvane_latest_x64-setup.exe", "1.2.3", true},
      {"old version under its own name", "file:Morvane_1.2.2_x64-setup.exe",
       kPilot + "Morvane_1.2.2_x64-setup.exe", "1.2.3", false},
      {"old version under the new name", "file:Morvane_1.2.2_x64-setup.exe", kUrl, "1.2.3", false},
      {"same version written otherwise", "file:Morvane_1.2.3+7_x64-setup.exe",
       kPilot + "Morvane_1.2.3+7_x64-setup.exe", "1.2.3", false},
      {"another file", "file:demo-installer.bin", kUrl, "1.2.3", false},
      {"name in other case", "file:morvane_1.2.3_x64-setup.exe", kUrl, "1.2.3", false},
      {"name with a folder", "file:1.2.3/Morvane_1.2.3_x64-setup.exe", kUrl, "1.2.3", false},
      {"two files named", "file:Morvane_1.2.3_x64-setup.exe\tfile:Morvane_1.2.3_x64-setup.exe",
       kUrl, "1.2.3", false},
      {"empty name", "timestamp:1\tfile:", kUrl, "1.2.3", false},
      {"name with more after it, without a tab", "file:Morvane_1.2.3_x64-setup.exe hashed", kUrl,
       "1.2.3", false},
      {"URL that does not parse", "file:Morvane_1.2.3_x64-setup.exe", "not a URL", "1.2.3", false},
  };
  // EXPECT_EQ lets the loop go on after a mismatch, and the row's name tells which case failed.
  for (const Row& row : rows) {
    EXPECT_EQ(signed_name_matches(row.comment, row.url, row.version, kSuffix), row.matches)
        << row.name;
  }
}

TEST(SignedName, TheVersionIsFoundBeforeTheBuildsSuffix) {
  // With _amd64.deb cut off, the text after the last underscore is 1.2.2; the hyphen in the name
  // does not split it.
  const std::string url = kPilot + "morvane-desktop_1.2.2_amd64.deb";
  const std::string comment = "file:morvane-desktop_1.2.2_amd64.deb";
  // Name and URL agree here, so only the offered version can cause the refusal.
  EXPECT_FALSE(signed_name_matches(comment, url, "1.2.3", "_amd64.deb"));
  EXPECT_TRUE(signed_name_matches(comment, url, "1.2.2", "_amd64.deb"));
}

}  // namespace
}  // namespace morvane::updates
