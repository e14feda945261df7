/*
 * Pins down which texts the version parser accepts, how it splits them into parts and how two
 * versions are ordered. The tests parse string literals and check the results through the module's
 * functions, so they share no state and can run in any order. The two table tests loop over their
 * rows inside one test body, where the row's name in the failure message tells which case broke.
 */
#include "updates/version.hpp"

#include <gtest/gtest.h>

namespace morvane::updates {
namespace {

TEST(Version, WhichTextsAreSemanticVersions) {
  struct Row {
    const char* name;
    const char* text;
    bool valid;
  };
  const Row rows[] = {
      {"plain release", "1.2.3", true},
      {"zeros", "0.0.0", true},
      {"pre-release", "1.0.0-alpha", true},
      {"dotted pre-release", "1.0.0-alpha.1", true},
      {"hyphen inside pre-release", "1.0.0-x-y-z.--", true},
      {"pre-release zero", "1.0.0-0", true},
      {"alphanumeric with leading zero", "1.0.0-0a", true},
      {"build metadata", "1.0.0+20130313144700", true},
      {"build with leading zeros", "1.0.0+001", true},
      {"pre-release and build", "1.0.0-beta+exp.sha.5114f85", true},
      {"largest 64-bit numbers", "18446744073709551615.18446744073709551615.18446744073709551615",
       true},
      {"empty", "", false},
      {"two numbers", "1.2", false},
      {"four numbers", "1.2.3.4", false},
      {"leading zero in major", "01.2.3", false},
      {"leading zero in minor", "1.02.3", false},
      {"leading zero in patch", "1.2.03", false},
      {"leading zero in numeric pre-release", "1.2.3-01", false},
      {"major beyond 64 bits", "18446744073709551616.0.0", false},
      {"numeric pre-release beyond 64 bits", "1.0.0-18446744073709551616", false},
      {"v prefix", "v1.2.3", false},
      {"leading space", " 1.2.3", false},
      {"trailing space", "1.2.3 ", false},
      {"trailing newline", "1.2.3\n", false},
      {"sign", "+1.2.3", false},
      {"empty pre-release", "1.2.3-", false},
      {"empty pre-release identifier", "1.2.3-a..b", false},
      {"trailing dot in pre-release", "1.2.3-a.", false},
      {"empty build", "1.2.3+", false},
      {"empty build identifier", "1.2.3+a..b", false},
      {"two plus signs", "1.2.3+a+b", false},
      {"underscore in pre-release", "1.2.3-a_b", false},
      {"non-ASCII in build", "1.2.3+\xC3\xA9", false},
      {"empty number", "1..3", false},
      {"letter in number", "1.2.x", false},
  };
  // EXPECT lets the loop go on after a wrong row, so one run reports every broken case.
  for (const Row& row : rows) {
    EXPECT_EQ(parse_version(row.text).has_value(), row.valid) << row.name;
  }
  // This case cannot be a table row: a row holds a const char*, and turning that into a
  // string_view stops at the first NUL, which would leave a valid 1.2.3. The explicit length 6
  // covers the five characters and the NUL itself.
  EXPECT_FALSE(parse_version(std::string_view("1.2.3\0", 6)).has_value()) << "embedded NUL";
}

TEST(Version, ReadsItsParts) {
  const auto v = parse_version("10.20.30-rc.1+build.7");
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(v->major, 10u);
  EXPECT_EQ(v->minor, 20u);
  EXPECT_EQ(v->patch, 30u);
  // Identifiers are split at the dots and stay text, so the numeric 1 is read back as a string.
  EXPECT_EQ(v->prerelease, (std::vector<std::string>{"rc", "1"}));
  EXPECT_EQ(v->build, (std::vector<std::string>{"build", "7"}));
}

// Orders are those of SemVer 2.0.0, item 11, and its examples.
TEST(Version, PrecedenceAndNewer) {
  struct Row {
    const char* name;
    const char* offered;
    const char* running;
    int order;  // sign of compare(offered, running)
  };
  const Row rows[] = {
      {"equal", "1.2.3", "1.2.3", 0},
      {"major", "2.0.0", "1.99.99", 1},
      {"minor", "2.1.0", "2.0.9", 1},
      {"patch", "2.1.1", "2.1.0", 1},
      {"numbers compare numerically", "1.10.0", "1.9.0", 1},
      {"patch lower", "1.2.2", "1.2.3", -1},
      {"release beats its pre-release", "1.0.0", "1.0.0-rc.1", 1},
      {"pre-release below its release", "1.0.0-alpha", "1.0.0", -1},
      {"pre-release of a later release", "1.0.1-alpha", "1.0.0", 1},
      {"alpha < alpha.1", "1.0.0-alpha", "1.0.0-alpha.1", -1},
      {"alpha.1 < alpha.beta", "1.0.0-alpha.1", "1.0.0-alpha.beta", -1},
      {"alpha.beta < beta", "1.0.0-alpha.beta", "1.0.0-beta", -1},
      {"beta < beta.2", "1.0.0-beta", "1.0.0-beta.2", -1},
      {"beta.2 < beta.11", "1.0.0-beta.2", "1.0.0-beta.11", -1},
      {"beta.11 < rc.1", "1.0.0-beta.11", "1.0.0-rc.1", -1},
      {"numeric below alphanumeric", "1.0.0-1", "1.0.0-a", -1},
      {"alphanumeric in ASCII order", "1.0.0-B", "1.0.0-a", -1},
      {"hyphen sorts before digits in ASCII", "1.0.0--", "1.0.0-0a", -1},
      {"build metadata ignored", "1.0.0+b", "1.0.0+a", 0},
      {"build metadata ignored with pre-release", "1.0.0-rc.1+x", "1.0.0-rc.1", 0},
      {"numbers at 64 bits", "18446744073709551615.0.0", "18446744073709551614.0.0", 1},
      {"numeric pre-release at 64 bits", "1.0.0-18446744073709551615", "1.0.0-9", 1},
  };
  for (const Row& row : rows) {
    const auto offered = parse_version(row.offered);
    const auto running = parse_version(row.running);
    // Stops the whole test rather than one row, since the lines below dereference both optionals.
    ASSERT_TRUE(offered.has_value() && running.has_value()) << row.name;
    const auto order = compare(*offered, *running);
    // The result is used only through comparisons with 0, so it is folded to -1, 0 or 1 to match
    // the table.
    const int sign = order < 0 ? -1 : (order > 0 ? 1 : 0);
    EXPECT_EQ(sign, row.order) << row.name;
    const auto reverse = compare(*running, *offered);
    // Swapping the arguments must negate the sign: 1.2.2 against 1.2.3 gives -1 one way and 1 the
    // other, while equal rows stay 0. An ordering that is right in one direction only fails here.
    EXPECT_EQ(reverse < 0 ? -1 : (reverse > 0 ? 1 : 0), -row.order) << row.name << " (reversed)";
    // Equal precedence is not newer, so 1.0.0+b is not newer than 1.0.0+a.
    EXPECT_EQ(is_newer(*offered, *running), row.order > 0) << row.name;
  }
}

}  // namespace
}  // namespace morvane::updates
