/*
 * Tests who may start a download from the workspace window and under what name the file is
 * offered. The verdict depends on the requesting document's address, on whether it is the
 * top-level document, and on the address to fetch. The suggested name is cleaned separately, down
 * to a bare file name of limited length. The last test goes through the window's own callback,
 * where both rules have to act together.
 */
#include "workspace/downloads.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/started_app.hpp"
#include "workspace/workspace_window.hpp"

namespace morvane::workspace {
namespace {

// The origin the verdicts are measured against. It is given as a literal, so these rows do not
// depend on the configured one.
constexpr std::string_view kOrigin = "https://workspace.morvane.test";

TEST(Downloads, OnlyTheWorkspacesTopLevelDocumentMayStartOne) {
  struct Row {
    const char* name;
    platform::DownloadRequest request;
    bool allowed;
  };
  // The first two rows are the allowed ones, and the refused rows mostly break one condition each.
  // A blob address carries the origin of its maker after the "blob:" prefix, so it passes like an
  // address on the workspace itself, and its empty suggested name is no reason to refuse.
  const Row rows[] = {
      {"the workspace page",
       {"https://workspace.morvane.test/saved", true, "https://workspace.morvane.test/export.csv",
        "calls.csv"},
       true},
      {"the workspace page, a blob it made",
       {"https://workspace.morvane.test/", true, "blob:https://workspace.morvane.test/0b8e", ""},
       true},
      {"a frame of the workspace itself",
       {"https://workspace.morvane.test/notice", false, "https://workspace.morvane.test/x.pdf",
        "x.pdf"},
       false},
      {"a frame of another site",
       {"https://partner.morvane.test/card", false, "https://partner.morvane.test/contract.pdf",
        "contract.pdf"},
       false},
      {"a frame the web view cannot name",
       {"", false, "https://partner.morvane.test/contract.pdf", "contract.pdf"},
       false},
      {"another site at the top",
       {"https://partner.morvane.test/", true, "https://partner.morvane.test/contract.pdf",
        "c.pdf"},
       false},
      {"the workspace host on another port",
       {"https://workspace.morvane.test:8443/", true, "https://workspace.morvane.test:8443/a", "a"},
       false},
      {"the workspace host in clear text",
       {"http://workspace.morvane.test/", true, "http://workspace.morvane.test/a", "a"},
       false},
      {"a user name on the workspace",
       {"https://me@workspace.morvane.test/", true, "https://workspace.morvane.test/a", "a"},
       false},
      {"the workspace page fetching in clear text",
       {"https://workspace.morvane.test/", true, "http://workspace.morvane.test/a", "a"},
       false},
      {"an unknown document", {"", true, "https://workspace.morvane.test/a", "a"}, false},
      {"no URL to fetch", {"https://workspace.morvane.test/", true, "", "a"}, false},
  };
  for (const auto& row : rows) {
    const auto verdict = workspace_download(row.request, kOrigin);
    EXPECT_EQ(verdict.allowed, row.allowed) << row.name;
    // A refused verdict must not carry a name, even though each refused row suggests one.
    if (!row.allowed) {
      EXPECT_EQ(verdict.file_name, "") << row.name;
    }
  }
}

TEST(Downloads, TheOfferedNameIsABareFileName) {
  struct Row {
    const char* name;
    std::string suggested;
    std::string offered;
  };
  // Both slash and backslash count as separators, and only the part after the last one is kept.
  // Leading dots then go, as do trailing dots and spaces: "/home/user/.bashrc" gives ".bashrc",
  // then "bashrc". If nothing is left, the name is "download". Replacement works per byte for
  // invalid UTF-8, so the three bytes of the encoded surrogate become three underscores. The rows
  // with control characters and a NUL pass an explicit length, because a plain literal would end
  // at the NUL.
  const Row rows[] = {
      {"a plain name", "contract.pdf", "contract.pdf"},
      {"international letters stay", "Zählerstand – März.csv", "Zählerstand – März.csv"},
      {"a path keeps its last part", "../../.config/autostart/evil.desktop", "evil.desktop"},
      {"an absolute path", "/home/user/.bashrc", "bashrc"},
      {"a Windows path", "C:\\Users\\me\\AppData\\evil.exe", "evil.exe"},
      {"a trailing slash leaves nothing", "reports/", "download"},
      {"a hidden file is not hidden", ".profile", "profile"},
      {"dots only", "..", "download"},
      {"trailing dots and spaces", "report.pdf. . ", "report.pdf"},
      {"empty", "", "download"},
      {"control characters", std::string("a\nb\tc\x7f", 6) + ".txt", "a_b_c_.txt"},
      {"a NUL cuts nothing short", std::string("safe.txt\0.exe", 13), "safe.txt_.exe"},
      {"characters Windows refuses", "a<b>c:d\"e|f?g*.txt", "a_b_c_d_e_f_g_.txt"},
      {"a device name", "CON.txt", "_CON.txt"},
      {"a device name in lower case", "lpt1", "_lpt1"},
      {"a name that only starts like one", "console.txt", "console.txt"},
      {"bytes that are not UTF-8", "caf\xe9.txt", "caf_.txt"},
      {"an encoded surrogate", "\xed\xa0\x80.txt", "___.txt"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(download_file_name(row.suggested), row.offered) << row.name;
  }
}

TEST(Downloads, ALongNameIsCutWithoutSplittingACharacter) {
  // 127 two-byte letters and one more: 256 bytes, cut to the 254 bytes of whole letters.
  std::string name;
  for (int i = 0; i < 128; ++i) name += "é";
  const auto offered = download_file_name(name);
  // The limit counts bytes, not letters. At 255 bytes it would fall inside the 128th letter, so
  // that letter is dropped whole, leaving 127 * 2 = 254.
  EXPECT_EQ(offered.size(), 254u);
  // Four bytes are two whole letters here, which shows that the start of the name is untouched.
  EXPECT_EQ(offered.substr(0, 4), "éé");
  // Only the length is promised for an overlong name; the extension may be lost in the cut, as the
  // next check shows. There 254 letters and the dot fill 255 bytes, and the dot is then stripped.
  EXPECT_LE(download_file_name(std::string(1000, 'a') + ".pdf").size(), kMaxDownloadNameBytes);
  // A cut that leaves a trailing dot loses it too.
  EXPECT_EQ(download_file_name(std::string(254, 'a') + ".pdf"), std::string(254, 'a'));
}

class WorkspaceDownloads : public test_support::StartedApp {
 protected:
  // Built anew for each test, so the callback under test is the one the real window spec supplies.
  platform::WindowSpec spec = workspace_window_spec();
};

TEST_F(WorkspaceDownloads, TheWindowAsksTheRuleAndOffersTheCleanName) {
  ASSERT_TRUE(spec.on_download);
  // The suggested name has a directory part on purpose: getting "b.csv" back shows that the
  // callback cleans the name as well as judging the request.
  const auto allowed = spec.on_download(app, {"https://workspace.morvane.test/", true,
                                              "https://workspace.morvane.test/e", "a/b.csv"});
  EXPECT_TRUE(allowed.allowed);
  EXPECT_EQ(allowed.file_name, "b.csv");
  // A frame of another site must be refused through the callback too, not just by the rule when
  // called directly.
  EXPECT_FALSE(spec.on_download(app, {"https://partner.morvane.test/", false,
                                      "https://partner.morvane.test/contract.pdf", "c.pdf"})
                   .allowed);
  // Nothing about a download is handed to the desktop.
  EXPECT_TRUE(app.opener.opened.empty());
}

}  // namespace
}  // namespace morvane::workspace
