/*
 * Holds the rule for where an installer may be downloaded from against tables of URLs. Each row
 * goes through is_trusted_download_url with an origin and a platform's file suffix, and the
 * verdict rests on the parsed URL as well as on the text as written. One table varies the URL for
 * the Windows suffix, one varies the origin, and one repeats the main cases for the Linux suffix.
 * trusted_download_location is then held to return the parser's form of an accepted URL, and the
 * last tests pin the constants the rule is built from. The tests share no state and can run in any
 * order.
 */
#include "updates/trusted_url.hpp"

#include <gtest/gtest.h>

#include <string>

namespace morvane::updates {
namespace {

// Written as a URL parser serialises an origin: lower case, no default port and no slash at the
// end. TheOriginIsComparedExactly shows that other spellings of the same origin match nothing.
constexpr std::string_view kOrigin = "https://workspace.morvane.test";

// An accepted URL has the workspace's scheme, host and port, no user name or password, no query or
// fragment, and a path that begins with the pilot folder and ends in the suffix. Escaped dots and
// slashes, backslashes, tabs and line breaks are refused on the text as written, even where the
// parsed URL would pass.
TEST(TrustedDownloadUrl, PilotFolderOfTheWorkspaceOriginOnly) {
  // Ends in a slash, which belongs to the prefix. The row with escaped backslashes cuts it off, so
  // its path goes on as pilot%5C.. and lacks the slash that the prefix needs.
  const std::string base = "https://workspace.morvane.test/desktop-updates/pilot/";
  struct Row {
    const char* name;
    // Owns its text, because most rows are joined from base at run time; a view or pointer into
    // such a temporary would dangle once the table is built.
    std::string url;
    bool trusted;
  };
  // Plain dot segments are resolved before the folder is judged: old/../M_x64-setup.exe ends up in
  // pilot/ and passes, while ../M_x64-setup.exe ends up in desktop-updates/ and fails. Ports are
  // compared by value, so 0443 and an empty port both count as the default 443, but 8443 does not.
  // A bare ? or # is refused although nothing follows it, so a check for a non-empty query or
  // fragment would not be enough.
  const Row rows[] = {
      {"prefix, version, suffix", base + "Morvane_1.2.3_x64-setup.exe", true},
      {"prefix then suffix at once", base + "_x64-setup.exe", true},
      {"explicit default port",
       "https://workspace.morvane.test:443/desktop-updates/pilot/"
       "M_1.2.3_x64-setup.exe",
       true},
      {"host in capitals", "https://WORKSPACE.Morvane.TEST/desktop-updates/pilot/M_x64-setup.exe",
       true},
      {"scheme in capitals", "HTTPS://workspace.morvane.test/desktop-updates/pilot/M_x64-setup.exe",
       true},
      {"deeper folder under the prefix", base + "2024/M_1.2.3_x64-setup.exe", true},
      {"dot segment that stays inside", base + "old/../M_x64-setup.exe", true},
      // A server that decodes escapes would see other folders than the ones judged.
      {"escaped slashes", base + "a%2F..%2FM_x64-setup.exe", false},
      {"escaped slash in lower case", base + "..%2fM_x64-setup.exe", false},
      {"single escaped dot segment", base + "%2e/M_x64-setup.exe", false},
      {"escaped dot segment that ends inside the prefix", base + "%2e%2e/pilot/M_x64-setup.exe",
       false},
      {"escaped dot in a name", base + "M%2e1_x64-setup.exe", false},
      {"escaped dot before the prefix",
       "https://workspace.morvane.test/desktop-updates/x/%2e%2e/pilot/M_x64-setup.exe", false},
      {"other escapes stay allowed", base + "Morvane%20Desktop_1.2.3_x64-setup.exe", true},
      {"lone percent sign", base + "M%_x64-setup.exe", true},
      {"dot segments that end inside the prefix",
       "https://workspace.morvane.test/desktop-updates/x/../pilot/M_x64-setup.exe", true},
      {"escaped slash after a dot segment", base + "a/..%2fM_x64-setup.exe", false},
      // Characters the parser turns into others or drops: the text is not what is fetched.
      {"backslashes as the parser's slashes",
       "https:\\\\workspace.morvane.test\\desktop-updates\\pilot\\M_x64-setup.exe", false},
      {"backslash in the path", base + "old\\..\\M_x64-setup.exe", false},
      {"tab in the name", base + "M_x64-\tsetup.exe", false},
      {"line break in the name", base + "M_x64-\nsetup.exe", false},
      {"carriage return in the host",
       "https://work\rspace.morvane.test/desktop-updates/pilot/M_x64-setup.exe", false},
      {"port written with a leading zero",
       "https://workspace.morvane.test:0443/desktop-updates/pilot/M_x64-setup.exe", true},
      {"empty port", "https://workspace.morvane.test:/desktop-updates/pilot/M_x64-setup.exe", true},
      {"empty userinfo, dropped by the parser",
       "https://@workspace.morvane.test/desktop-updates/pilot/M_x64-setup.exe", true},
      {"fullwidth host that maps to the workspace host",
       "https://\uff37\uff2f\uff32\uff2b\uff33\uff30\uff21\uff23\uff25.morvane.test"
       "/desktop-updates/pilot/M_x64-setup.exe",
       true},
      {"non-ASCII name between prefix and suffix", base + "M\u00f6rvane_x64-setup.exe", true},
      {"spaces around, trimmed by the parser", " " + base + "M_x64-setup.exe ", true},
      {"other host", "https://evil.test/desktop-updates/pilot/M_x64-setup.exe", false},
      {"international host",
       "https://w\u00f6rkspace.morvane.test/desktop-updates/pilot/M_x64-setup.exe", false},
      {"international host as Punycode",
       "https://xn--wrkspace-n4a.morvane.test/desktop-updates/pilot/M_x64-setup.exe", false},
      {"Cyrillic o in the workspace host",
       "https://w\u043erkspace.morvane.test/desktop-updates/pilot/M_x64-setup.exe", false},
      {"host with a trailing dot",
       "https://workspace.morvane.test./desktop-updates/pilot/M_x64-setup.exe", false},
      {"subdomain of the workspace",
       "https://cdn.workspace.morvane.test/desktop-updates/pilot/M_x64-setup.exe", false},
      {"workspace host as user name",
       "https://workspace.morvane.test@evil.test/desktop-updates/pilot/M_x64-setup.exe", false},
      {"other port", "https://workspace.morvane.test:8443/desktop-updates/pilot/M_x64-setup.exe",
       false},
      {"plain http", "http://workspace.morvane.test/desktop-updates/pilot/M_x64-setup.exe", false},
      {"user name", "https://u@workspace.morvane.test/desktop-updates/pilot/M_x64-setup.exe",
       false},
      {"password only", "https://:p@workspace.morvane.test/desktop-updates/pilot/M_x64-setup.exe",
       false},
      {"user name and password",
       "https://u:p@workspace.morvane.test/desktop-updates/pilot/M_x64-setup.exe", false},
      {"query", base + "M_x64-setup.exe?x=1", false},
      {"empty query", base + "M_x64-setup.exe?", false},
      {"fragment", base + "M_x64-setup.exe#x", false},
      {"empty fragment", base + "M_x64-setup.exe#", false},
      {"dot segment out of the prefix", base + "../M_x64-setup.exe", false},
      {"encoded dot segment out of the prefix", base + "%2e%2e/M_x64-setup.exe", false},
      {"encoded dot segment in capitals out of the prefix", base + "%2E%2E/M_x64-setup.exe", false},
      {"half-encoded dot segment out of the prefix", base + ".%2e/M_x64-setup.exe", false},
      {"escaped backslashes stay escaped",
       base.substr(0, base.size() - 1) + "%5C..%5CM_x64-setup.exe", false},
      {"empty user name with a password",
       "https://:p@workspace.morvane.test:443/desktop-updates/pilot/M_x64-setup.exe", false},
      {"doubled slash before the prefix",
       "https://workspace.morvane.test//desktop-updates/pilot/M_x64-setup.exe", false},
      {"doubled slash inside the prefix",
       "https://workspace.morvane.test/desktop-updates//pilot/M_x64-setup.exe", false},
      {"backslash dot segment out of the prefix", base + "..\\M_x64-setup.exe", false},
      {"suffix in capitals", base + "M_X64-SETUP.EXE", false},
      {"Windows Installer package", base + "M_1.2.3_x64_en-US.msi", false},
      {"suffix then more", base + "M_x64-setup.exe/", false},
      {"suffix with escaped dot", base + "M_x64-setup%2Eexe", false},
      {"prefix without its slash",
       "https://workspace.morvane.test/desktop-updates/pilot"
       "_x64-setup.exe",
       false},
      {"prefix only", base, false},
      {"prefix in capitals", "https://workspace.morvane.test/Desktop-Updates/pilot/M_x64-setup.exe",
       false},
      {"other channel", "https://workspace.morvane.test/desktop-updates/beta/M_x64-setup.exe",
       false},
      {"prefix further down",
       "https://workspace.morvane.test/x/desktop-updates/pilot/M_x64-setup.exe", false},
      {"escaped prefix", "https://workspace.morvane.test/desktop-updates%2Fpilot/M_x64-setup.exe",
       false},
      {"relative URL", "/desktop-updates/pilot/M_x64-setup.exe", false},
      {"not a URL", "https://", false},
      {"empty", "", false},
      {"data URL", "data:text/plain,/desktop-updates/pilot/M_x64-setup.exe", false},
      {"blob of the workspace",
       "blob:https://workspace.morvane.test/desktop-updates/pilot/M_x64-setup.exe", false},
  };
  for (const Row& row : rows) {
    // The Windows suffix is passed by name instead of the build's own kTrustedInstallerSuffix, so
    // the table gives the same verdicts on each platform. EXPECT lets the remaining rows run after
    // a mismatch, and the row's name says which one it was.
    EXPECT_EQ(is_trusted_download_url(row.url, kOrigin, kWindowsInstallers.suffix), row.trusted)
        << row.name;
  }
}

// The URL is normalised by parsing, but the origin it is compared with is taken as it stands. A
// caller must therefore pass the serialised form: adding :443 or a final slash names the same
// place and still refuses every download.
TEST(TrustedDownloadUrl, TheOriginIsComparedExactly) {
  // Passes with the exact origin, as the first row shows, so a refusal in the other rows comes
  // from the origin alone.
  const std::string url = "https://workspace.morvane.test/desktop-updates/pilot/M_x64-setup.exe";
  struct Row {
    const char* name;
    const char* origin;
    bool trusted;
  };
  const Row rows[] = {
      {"the origin", "https://workspace.morvane.test", true},
      {"with a trailing slash", "https://workspace.morvane.test/", false},
      {"in capitals", "https://WORKSPACE.morvane.test", false},
      {"with the default port written", "https://workspace.morvane.test:443", false},
      {"opaque origin", "null", false},
      {"empty", "", false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(is_trusted_download_url(url, row.origin, kWindowsInstallers.suffix), row.trusted)
        << row.name;
  }
  // A data URL has an opaque origin, which serialises to the text null. Comparing the two texts
  // would call them equal, so this pair must be refused for another reason.
  EXPECT_FALSE(is_trusted_download_url("data:,/desktop-updates/pilot/M_x64-setup.exe", "null",
                                       kWindowsInstallers.suffix))
      << "an opaque URL against the opaque origin";
}

// A caller that fetches the returned text asks for the very URL that was judged, instead of having
// its own input parsed a second time, perhaps by other rules.
TEST(TrustedDownloadUrl, TheLocationIsTheSerialisedUrlThatWasJudged) {
  struct Row {
    const char* name;
    const char* url;
    const char* location;
  };
  // In the second row the scheme and host become lower case, :443 is dropped and old/../ is
  // resolved. In the third the outer spaces go, while the one inside the name becomes %20.
  const Row rows[] = {
      {"already serialised",
       "https://workspace.morvane.test/desktop-updates/pilot/M_1.2.3_x64-setup.exe",
       "https://workspace.morvane.test/desktop-updates/pilot/M_1.2.3_x64-setup.exe"},
      {"capitals, default port and a dot segment",
       "HTTPS://Workspace.Morvane.TEST:443/desktop-updates/pilot/old/../M_x64-setup.exe",
       "https://workspace.morvane.test/desktop-updates/pilot/M_x64-setup.exe"},
      {"space around, and in the name",
       " https://workspace.morvane.test/desktop-updates/pilot/M D_x64-setup.exe ",
       "https://workspace.morvane.test/desktop-updates/pilot/M%20D_x64-setup.exe"},
  };
  for (const Row& row : rows) {
    // The expected value is an optional that holds a string, so an empty result fails the row
    // instead of being dereferenced.
    EXPECT_EQ(trusted_download_location(row.url, kOrigin, kWindowsInstallers.suffix),
              std::optional<std::string>(row.location))
        << row.name;
  }
}

// The Linux build's rule: the same prefix on the workspace origin, its package's suffix.
TEST(TrustedDownloadUrl, TheLinuxBuildTakesItsPackageFromThePilotFolderOnly) {
  const std::string base = "https://workspace.morvane.test/desktop-updates/pilot/";
  struct Row {
    const char* name;
    std::string url;
    bool trusted;
  };
  // The folder is shared with the Windows installers, so the suffix alone keeps the platforms
  // apart: Morvane_1.2.3_x64-setup.exe passes in the Windows table and fails here. It also settles
  // the architecture, since a name ending in _arm64.deb does not end in _amd64.deb. Case counts,
  // as it does for Windows.
  const Row rows[] = {
      {"prefix, name, version, suffix", base + "morvane-desktop_1.2.3_amd64.deb", true},
      {"prefix then suffix at once", base + "_amd64.deb", true},
      {"explicit default port",
       "https://workspace.morvane.test:443/desktop-updates/pilot/m_1.2.3_amd64.deb", true},
      {"deeper folder under the prefix", base + "1.2.3/m_1.2.3_amd64.deb", true},
      {"query", base + "m_amd64.deb?x=1", false},
      {"empty query", base + "m_amd64.deb?", false},
      {"fragment", base + "m_amd64.deb#x", false},
      {"empty fragment", base + "m_amd64.deb#", false},
      {"user name", "https://u@workspace.morvane.test/desktop-updates/pilot/m_amd64.deb", false},
      {"password", "https://:p@workspace.morvane.test/desktop-updates/pilot/m_amd64.deb", false},
      {"other port", "https://workspace.morvane.test:8443/desktop-updates/pilot/m_amd64.deb",
       false},
      {"other host", "https://evil.test/desktop-updates/pilot/m_amd64.deb", false},
      {"plain http", "http://workspace.morvane.test/desktop-updates/pilot/m_amd64.deb", false},
      {"dot segment out of the prefix", base + "../m_amd64.deb", false},
      {"escaped dot segment", base + "%2e%2e/pilot/m_amd64.deb", false},
      {"escaped slash", base + "..%2fm_amd64.deb", false},
      {"Windows setup program", base + "Morvane_1.2.3_x64-setup.exe", false},
      {"Windows Installer package", base + "Morvane_1.2.3_x64_en-US.msi", false},
      {"another architecture's package", base + "m_1.2.3_arm64.deb", false},
      {"suffix in capitals", base + "m_1.2.3_AMD64.DEB", false},
      {"prefix only", base, false},
  };
  for (const Row& row : rows) {
    // Names the Linux suffix outright, so this rule is tested in a Windows build as well.
    EXPECT_EQ(is_trusted_download_url(row.url, kOrigin, kLinuxInstallers.suffix), row.trusted)
        << row.name;
  }
}

TEST(TrustedDownloadUrl, EachBuildHasItsOwnSuffix) {
  // The expected suffix follows the platform the build was made for; a platform other than windows
  // is held to the Debian package.
  EXPECT_EQ(kTrustedInstallerSuffix,
            identity::build::kInstallerPlatform == "windows" ? "_x64-setup.exe" : "_amd64.deb");
  // The leading underscore is one of the 14 characters. Without it, a name such as Mx64-setup.exe
  // would match too.
  EXPECT_EQ(kWindowsInstallers.suffix.size(), 14u);
}

TEST(TrustedDownloadUrl, ConstantsHaveTheirDocumentedLengths) {
  // The length of /desktop-updates/pilot/ with both outer slashes: 1 + 15 + 1 + 5 + 1. Losing the
  // last one would let a sibling such as /desktop-updates/pilot_x64-setup.exe begin with the
  // prefix.
  EXPECT_EQ(kTrustedInstallerPrefix.size(), 23u);
}

}  // namespace
}  // namespace morvane::updates
