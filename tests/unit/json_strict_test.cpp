#include "base/json_strict.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "support/temp_dir.hpp"

namespace morvane::base {
namespace {

namespace fs = std::filesystem;

TEST(StrictJson, RefusesWhatOutsideInputMayNotCarry) {
  struct Row {
    const char* name;
    std::string_view text;
    std::optional<JsonError> error;
  };
  const Row rows[] = {
      {"object", R"({"enabled":true})", std::nullopt},
      {"nested objects reuse names", R"({"a":{"a":1},"b":{"a":2}})", std::nullopt},
      {"duplicate member", R"({"enabled":true,"enabled":false})", JsonError::kDuplicateMember},
      {"duplicate in nested object", R"({"rows":[{"id":"a","id":"b"}]})",
       JsonError::kDuplicateMember},
      {"trailing text", R"({} {})", JsonError::kSyntax},
      {"single quotes", R"({'a':1})", JsonError::kSyntax},
      {"comment", "{} // x", JsonError::kSyntax},
      {"invalid UTF-8", "\"\xC3\x28\"", JsonError::kSyntax},
      {"empty", "", JsonError::kSyntax},
      {"byte-order mark", "\xEF\xBB\xBF{}", JsonError::kSyntax},
  };
  for (const auto& row : rows) {
    const auto parsed = parse_strict_json(row.text);
    if (row.error) {
      ASSERT_FALSE(parsed) << row.name;
      EXPECT_EQ(parsed.error(), *row.error) << row.name;
    } else {
      EXPECT_TRUE(parsed) << row.name;
    }
  }
}

TEST(StrictJson, DeepNestingDoesNotOverflowTheStack) {
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_TRUE(parse_strict_json(deep));
}

// The public conformance suite: every "must accept" document is accepted (but for the two that
// repeat a member, which outside input may not do) and every "must reject" one is refused.
TEST(StrictJson, ConformanceSuite) {
  const fs::path suite = fs::path(MORVANE_SHARED_TESTDATA) / "JSONTestSuite" / "test_parsing";
  if (!fs::is_directory(suite)) GTEST_SKIP() << "no conformance suite at " << suite;
  const std::set<std::string> repeats_a_member{"y_object_duplicated_key.json",
                                               "y_object_duplicated_key_and_value.json"};
  int checked = 0;
  for (const auto& entry : fs::directory_iterator(suite)) {
    const auto name = entry.path().filename().string();
    const auto parsed = parse_strict_json(testing::read_file(entry.path()));
    if (name.starts_with("y_")) {
      EXPECT_EQ(parsed.has_value(), !repeats_a_member.contains(name)) << name;
      ++checked;
    } else if (name.starts_with("n_")) {
      EXPECT_FALSE(parsed.has_value()) << name;
      ++checked;
    }
  }
  EXPECT_GT(checked, 0);
}

}  // namespace
}  // namespace morvane::base
