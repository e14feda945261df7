/*
 * Holds parse_manifest to tables of JSON texts: what it reads from good ones, which error it gives
 * for bad ones, and how the platform list passed in changes the answer. The parser takes the text
 * and a list of platform keys in order of preference, and returns either the version, URL and
 * signature or a single ManifestError. A manifest names its download at the top level or under
 * "platforms", and the tests fix which form counts when both are there. Rows share no state.
 */
#include "updates/manifest.hpp"

#include <gtest/gtest.h>

#include <string>

namespace morvane::updates {
namespace {

// The three texts a caller needs from an accepted manifest, as plain literals so that a row stays
// short.
struct Expect {
  const char* version;
  const char* url;
  const char* signature;
};

// Covers the choices among alternatives: "version" before "name", "platforms" before a top-level
// URL, and the first usable platform entry before later ones. An entry that lacks a signature, has
// a number for its URL or is no object at all is passed over, and the next key is tried.
TEST(Manifest, WhatIsReadFromAValidManifest) {
  struct Row {
    const char* name;
    std::string json;
    Expect expect;
  };
  // In the row with both Windows entries the plain one comes first in the JSON and the nsis one is
  // still chosen, so the preference comes from the key list and not from the order in the file.
  const Row rows[] = {
      {"single platform",
       R"({"version":"1.2.3","url":"https://w.test/a_x64-setup.exe","signature":"U0lH"})",
       {"1.2.3", "https://w.test/a_x64-setup.exe", "U0lH"}},
      {"name when version is absent",
       R"({"name":"2.0.0-rc.1","url":"u","signature":"s"})",
       {"2.0.0-rc.1", "u", "s"}},
      {"version wins over name",
       R"({"version":"1.0.0","name":"9.9.9","url":"u","signature":"s"})",
       {"1.0.0", "u", "s"}},
      {"name that is no version beside version",
       R"({"version":"1.0.0","name":"Pilot","url":"u","signature":"s"})",
       {"1.0.0", "u", "s"}},
      {"build metadata kept in the text",
       R"({"version":"1.0.0+7","url":"u","signature":"s"})",
       {"1.0.0+7", "u", "s"}},
      {"notes and date",
       R"({"version":"1.0.0","notes":"Fixes","pub_date":"2024-05-01T12:00:00Z","url":"u","signature":"s"})",
       {"1.0.0", "u", "s"}},
      {"date with offset and fraction",
       R"({"version":"1.0.0","pub_date":"2024-02-29T23:59:59.5-05:00","url":"u","signature":"s"})",
       {"1.0.0", "u", "s"}},
      {"unknown members ignored",
       R"({"version":"1.0.0","url":"u","signature":"s","extra":[1,{"a":null}],"notes2":5})",
       {"1.0.0", "u", "s"}},
      {"nsis entry",
       R"({"version":"1.0.0","platforms":{"windows-x86_64-nsis":{"url":"n","signature":"ns"}}})",
       {"1.0.0", "n", "ns"}},
      {"plain windows entry",
       R"({"version":"1.0.0","platforms":{"windows-x86_64":{"url":"w","signature":"ws"}}})",
       {"1.0.0", "w", "ws"}},
      {"both entries: nsis first",
       R"({"version":"1.0.0","platforms":{"windows-x86_64":{"url":"w","signature":"ws"},"windows-x86_64-nsis":{"url":"n","signature":"ns"}}})",
       {"1.0.0", "n", "ns"}},
      {"nsis entry without signature: next entry",
       R"({"version":"1.0.0","platforms":{"windows-x86_64-nsis":{"url":"n"},"windows-x86_64":{"url":"w","signature":"ws"}}})",
       {"1.0.0", "w", "ws"}},
      {"nsis entry not an object: next entry",
       R"({"version":"1.0.0","platforms":{"windows-x86_64-nsis":"n","windows-x86_64":{"url":"w","signature":"ws"}}})",
       {"1.0.0", "w", "ws"}},
      {"nsis entry with a number url: next entry",
       R"({"version":"1.0.0","platforms":{"windows-x86_64-nsis":{"url":1,"signature":"ns"},"windows-x86_64":{"url":"w","signature":"ws"}}})",
       {"1.0.0", "w", "ws"}},
      {"platforms beside top-level url: platforms used",
       R"({"version":"1.0.0","url":"top","signature":"ts","platforms":{"windows-x86_64":{"url":"w","signature":"ws"}}})",
       {"1.0.0", "w", "ws"}},
      {"other platforms ignored",
       R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":"l","signature":"ls"},"windows-x86_64":{"url":"w","signature":"ws"}}})",
       {"1.0.0", "w", "ws"}},
      {"whitespace around",
       " \n{\"version\":\"1.0.0\",\"url\":\"u\",\"signature\":\"s\"}\t",
       {"1.0.0", "u", "s"}},
  };
  for (const Row& row : rows) {
    // The list is the Windows one whatever system the test runs on, so the results do not depend
    // on the build.
    const auto manifest = parse_manifest(row.json, kWindowsInstallers.entries);
    // An ASSERT, since reading through an expected that holds an error is undefined; the first
    // refused row therefore ends the test.
    ASSERT_TRUE(manifest.has_value()) << row.name;
    // The version is compared as written: "1.0.0+7" keeps its build metadata.
    EXPECT_EQ(manifest->version_text, row.expect.version) << row.name;
    EXPECT_EQ(manifest->url, row.expect.url) << row.name;
    EXPECT_EQ(manifest->signature, row.expect.signature) << row.name;
  }
}

// Each row expects one particular error, which also fixes what is looked at first. Text that is
// not strict JSON, a repeated key at any depth included, is kInvalidJson before its members count
// for anything, and a valid value that is no object is kNotAnObject.
TEST(Manifest, WhatIsRefused) {
  struct Row {
    const char* name;
    std::string json;
    ManifestError error;
  };
  // Null is not the same as absent: a null "version" is kWrongType even with a usable "name"
  // beside it. Wrong types at the top level refuse the whole manifest, while a bad entry inside
  // "platforms" is merely skipped, giving kNoPlatformEntry once nothing usable is left. Having
  // "platforms" at all settles the form: a complete top-level URL and signature do not serve as a
  // fallback. "notes" and "pub_date" are checked too, although no download depends on them.
  const Row rows[] = {
      {"not JSON", "version: 1.0.0", ManifestError::kInvalidJson},
      {"empty", "", ManifestError::kInvalidJson},
      {"trailing text", R"({"version":"1.0.0","url":"u","signature":"s"} x)",
       ManifestError::kInvalidJson},
      {"two objects", R"({"version":"1.0.0","url":"u","signature":"s"}{})",
       ManifestError::kInvalidJson},
      {"duplicate version", R"({"version":"1.0.0","version":"9.0.0","url":"u","signature":"s"})",
       ManifestError::kInvalidJson},
      {"duplicate url", R"({"version":"1.0.0","url":"u","url":"v","signature":"s"})",
       ManifestError::kInvalidJson},
      {"duplicate inside platforms",
       R"({"version":"1.0.0","platforms":{"windows-x86_64":{"url":"a","url":"b","signature":"s"}}})",
       ManifestError::kInvalidJson},
      {"invalid UTF-8", "{\"version\":\"1.0.0\",\"url\":\"u\xff\",\"signature\":\"s\"}",
       ManifestError::kInvalidJson},
      {"array", R"([{"version":"1.0.0"}])", ManifestError::kNotAnObject},
      {"string", R"("1.0.0")", ManifestError::kNotAnObject},
      {"null", "null", ManifestError::kNotAnObject},
      {"no version", R"({"url":"u","signature":"s"})", ManifestError::kMissingVersion},
      {"version not semantic", R"({"version":"1.0","url":"u","signature":"s"})",
       ManifestError::kInvalidVersion},
      {"version with v", R"({"version":"v1.0.0","url":"u","signature":"s"})",
       ManifestError::kInvalidVersion},
      {"name not semantic", R"({"name":"Pilot","url":"u","signature":"s"})",
       ManifestError::kInvalidVersion},
      {"version a number", R"({"version":1,"url":"u","signature":"s"})", ManifestError::kWrongType},
      {"version null", R"({"version":null,"name":"1.0.0","url":"u","signature":"s"})",
       ManifestError::kWrongType},
      {"name a number beside version", R"({"version":"1.0.0","name":2,"url":"u","signature":"s"})",
       ManifestError::kWrongType},
      {"notes a number", R"({"version":"1.0.0","notes":5,"url":"u","signature":"s"})",
       ManifestError::kWrongType},
      {"notes null", R"({"version":"1.0.0","notes":null,"url":"u","signature":"s"})",
       ManifestError::kWrongType},
      {"pub_date a number", R"({"version":"1.0.0","pub_date":20240501,"url":"u","signature":"s"})",
       ManifestError::kWrongType},
      {"pub_date not a date-time",
       R"({"version":"1.0.0","pub_date":"2024-05-01","url":"u","signature":"s"})",
       ManifestError::kInvalidPubDate},
      {"pub_date not a real day",
       R"({"version":"1.0.0","pub_date":"2023-02-29T00:00:00Z","url":"u","signature":"s"})",
       ManifestError::kInvalidPubDate},
      {"pub_date empty", R"({"version":"1.0.0","pub_date":"","url":"u","signature":"s"})",
       ManifestError::kInvalidPubDate},
      {"url a number", R"({"version":"1.0.0","url":5,"signature":"s"})", ManifestError::kWrongType},
      {"signature an object", R"({"version":"1.0.0","url":"u","signature":{}})",
       ManifestError::kWrongType},
      {"top-level url wrongly typed beside platforms",
       R"({"version":"1.0.0","url":1,"platforms":{"windows-x86_64":{"url":"w","signature":"ws"}}})",
       ManifestError::kWrongType},
      {"platforms an array", R"({"version":"1.0.0","platforms":[]})", ManifestError::kWrongType},
      {"platforms a string beside url",
       R"({"version":"1.0.0","url":"u","signature":"s","platforms":"windows"})",
       ManifestError::kWrongType},
      {"url without signature", R"({"version":"1.0.0","url":"u"})",
       ManifestError::kMissingDownload},
      {"signature without url", R"({"version":"1.0.0","signature":"s"})",
       ManifestError::kMissingDownload},
      {"neither form", R"({"version":"1.0.0"})", ManifestError::kMissingDownload},
      {"platforms without windows",
       R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":"l","signature":"ls"}}})",
       ManifestError::kNoPlatformEntry},
      {"platforms empty", R"({"version":"1.0.0","platforms":{}})", ManifestError::kNoPlatformEntry},
      {"platforms unusable, top-level url present",
       R"({"version":"1.0.0","url":"u","signature":"s","platforms":{"windows-x86_64":{"url":"w"}}})",
       ManifestError::kNoPlatformEntry},
      {"windows entry with null signature",
       R"({"version":"1.0.0","platforms":{"windows-x86_64":{"url":"w","signature":null}}})",
       ManifestError::kNoPlatformEntry},
      {"key spelt in capitals",
       R"({"version":"1.0.0","platforms":{"Windows-x86_64":{"url":"w","signature":"ws"}}})",
       ManifestError::kNoPlatformEntry},
  };
  for (const Row& row : rows) {
    const auto manifest = parse_manifest(row.json, kWindowsInstallers.entries);
    // error() may be read only when there is no value, so an accepted row has to stop the test
    // here.
    ASSERT_FALSE(manifest.has_value()) << row.name;
    EXPECT_EQ(manifest.error(), row.error) << row.name;
  }
}

// The same text gives different downloads depending on the key list, and a build never falls back
// to another system's or architecture's entry: it gets kNoPlatformEntry instead.
TEST(Manifest, EachBuildReadsItsOwnEntries) {
  // Adjacent raw literals are joined into one text with nothing between them. The plain Linux
  // entry stands before the package one, yet "d" is expected for Linux, so the order in the JSON
  // again has no say.
  const std::string both =
      R"({"version":"1.0.0","platforms":{"windows-x86_64-nsis":{"url":"n","signature":"ns"},)"
      R"("windows-x86_64":{"url":"w","signature":"ws"},"linux-x86_64":{"url":"l","signature":"ls"},)"
      R"("linux-x86_64-deb":{"url":"d","signature":"ds"}}})";
  struct Row {
    const char* name;
    std::string json;
    // A reference to one of the platform constants, not a copy; a row must not be given a
    // temporary here.
    const InstallerPlatform& platform;
    const char* url;  // nullptr: no entry for the platform
  };
  const Row rows[] = {
      {"Linux: the package entry first", both, kLinuxInstallers, "d"},
      {"Windows: the setup entry first", both, kWindowsInstallers, "n"},
      {"Linux: the plain entry without the package one",
       R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":"l","signature":"ls"}}})",
       kLinuxInstallers, "l"},
      {"Linux: a package entry without signature, then the plain one",
       R"({"version":"1.0.0","platforms":{"linux-x86_64-deb":{"url":"d"},"linux-x86_64":{"url":"l","signature":"ls"}}})",
       kLinuxInstallers, "l"},
      {"Linux: only Windows entries",
       R"({"version":"1.0.0","platforms":{"windows-x86_64-nsis":{"url":"n","signature":"ns"}}})",
       kLinuxInstallers, nullptr},
      {"Windows: only Linux entries",
       R"({"version":"1.0.0","platforms":{"linux-x86_64-deb":{"url":"d","signature":"ds"}}})",
       kWindowsInstallers, nullptr},
      {"Linux: another architecture's package",
       R"({"version":"1.0.0","platforms":{"linux-aarch64-deb":{"url":"a","signature":"as"}}})",
       kLinuxInstallers, nullptr},
      {"Linux: the single-installer form is taken as it is",
       R"({"version":"1.0.0","url":"u","signature":"s"})", kLinuxInstallers, "u"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto manifest = parse_manifest(row.json, row.platform.entries);
    // A row without a URL expects the one error this test is about; other errors have their rows
    // in the table of refusals above.
    if (row.url == nullptr) {
      ASSERT_FALSE(manifest.has_value());
      EXPECT_EQ(manifest.error(), ManifestError::kNoPlatformEntry);
    } else {
      ASSERT_TRUE(manifest.has_value());
      EXPECT_EQ(manifest->url, row.url);
      // from_platforms tells which of the two forms the download came from. The expected value is
      // found by searching the text, which works as long as no row has the word "platforms" in
      // some other place. It is false for the single-installer row.
      EXPECT_EQ(manifest->from_platforms, row.json.find("platforms") != std::string::npos);
    }
  }
}

}  // namespace
}  // namespace morvane::updates
