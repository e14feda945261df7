#include "base/json_top_level.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace morvane::base {
namespace {

namespace fs = std::filesystem;

TEST(JsonTopLevel, AcceptsJsonTextOnly) {
  struct Row {
    const char* name;
    std::string_view text;
    bool valid;
  };
  const Row rows[] = {
      {"object", R"({"a":1})", true},
      {"number beyond a double", "[1e400]", true},
      {"negative number beyond a double", "[-1e400]", true},
      {"integer of many digits", "[123456789012345678901234567890123456789]", true},
      {"number below a double's precision", "[1e-400]", true},
      {"unpaired high surrogate escape", R"(["\ud800"])", true},
      {"unpaired low surrogate escape", R"(["\udc00"])", true},
      {"surrogates in the wrong order", R"(["\udc00\ud800"])", true},
      {"high surrogate before a plain escape", R"(["\ud800\n"])", true},
      {"unpaired surrogate in a name", R"({"\ud800":1})", true},
      {"every escape", R"(["\"\\\/\b\f\n\r\t\u00e9"])", true},
      {"UTF-8 of every length", "[\"\x24\xC2\xA2\xE2\x82\xAC\xF0\x90\x8D\x88\"]", true},
      {"highest code point", "[\"\xF4\x8F\xBF\xBF\"]", true},
      {"scalar at the top", " -0.5E+3 ", true},
      {"deep nesting", R"({"a":[{"b":[[],{}]}]})", true},
      {"empty", "", false},
      {"only whitespace", " \n", false},
      {"byte-order mark", "\xEF\xBB\xBF{}", false},
      {"NUL after the value", std::string_view("{}\0", 3), false},
      {"NUL in a string", std::string_view("[\"\0\"]", 5), false},
      {"control character in a string", "[\"\t\"]", false},
      {"unknown escape", R"(["\x41"])", false},
      {"short unicode escape", R"(["\u12"])", false},
      {"non-hex unicode escape", R"(["\u12G4"])", false},
      {"high surrogate then a broken escape", R"(["\ud800\u12"])", false},
      {"unterminated string", R"(["abc)", false},
      {"invalid UTF-8 byte", "[\"\xFF\"]", false},
      {"lone continuation byte", "[\"\x80\"]", false},
      {"overlong two-byte form", "[\"\xC0\xAF\"]", false},
      {"overlong three-byte form", "[\"\xE0\x80\xAF\"]", false},
      {"encoded surrogate", "[\"\xED\xA0\x80\"]", false},
      {"past U+10FFFF", "[\"\xF4\x90\x80\x80\"]", false},
      {"truncated sequence", "[\"\xE2\x82\"]", false},
      {"leading zero", "[01]", false},
      {"plus sign", "[+1]", false},
      {"bare point", "[1.]", false},
      {"exponent without digits", "[1e]", false},
      {"hexadecimal", "[0x10]", false},
      {"NaN", "[NaN]", false},
      {"trailing comma in array", "[1,]", false},
      {"trailing comma in object", R"({"a":1,})", false},
      {"nested trailing comma", R"({"a":[1,]})", false},
      {"missing colon", R"({"a" 1})", false},
      {"name not a string", "{a:1}", false},
      {"single quotes", "['a']", false},
      {"mismatched brackets", "[}", false},
      {"unclosed", R"({"a":[1})", false},
      {"two values", "{} {}", false},
      {"comment", "[] // x", false},
      {"capitalised literal", "[True]", false},
      {"truncated literal", "[tru]", false},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(scan_json_top_level(row.text).has_value(), row.valid) << row.name;
  }
}

TEST(JsonTopLevel, HandsBackTheTopLevelAsRawText) {
  using Kind = JsonTopLevel::Kind;
  using Members = std::vector<std::pair<std::string, std::string_view>>;
  using Elements = std::vector<std::string_view>;
  struct Row {
    const char* name;
    std::string_view text;
    Kind kind;
    Members members;
    Elements elements;
  };
  const Row rows[] = {
      {"members in order, whitespace trimmed", " { \"a\" : 1e400 ,\n\"b\":{\"c\":[true]}\t} ",
       Kind::kObject, Members{{"a", "1e400"}, {"b", R"({"c":[true]})"}}, Elements{}},
      {"repeated names kept", R"({"a":1,"a":2})", Kind::kObject, Members{{"a", "1"}, {"a", "2"}},
       Elements{}},
      {"escaped name decoded", R"({"n\u006f\/\ud83d\ude00":null})", Kind::kObject,
       Members{{"no/\xF0\x9F\x98\x80", "null"}}, Elements{}},
      {"unpaired surrogate name in its 3-byte form", R"({"\ud800":0})", Kind::kObject,
       Members{{"\xED\xA0\x80", "0"}}, Elements{}},
      {"empty object", "{}", Kind::kObject, Members{}, Elements{}},
      {"elements", R"([ true , "\ud800", [1,[2]] ])", Kind::kArray, Members{},
       Elements{"true", R"("\ud800")", "[1,[2]]"}},
      {"empty array", "[ ]", Kind::kArray, Members{}, Elements{}},
      {"scalar", "true", Kind::kScalar, Members{}, Elements{}},
  };
  for (const auto& row : rows) {
    const auto top = scan_json_top_level(row.text);
    ASSERT_TRUE(top) << row.name;
    EXPECT_EQ(top->kind, row.kind) << row.name;
    Members members;
    for (const auto& member : top->members) members.emplace_back(member.name, member.value);
    EXPECT_EQ(members, row.members) << row.name;
    EXPECT_EQ(top->elements, row.elements) << row.name;
  }
}

TEST(JsonTopLevel, DeepNestingDoesNotOverflowTheStack) {
  const std::string deep = "{\"a\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
  const auto top = scan_json_top_level(deep);
  ASSERT_TRUE(top);
  ASSERT_EQ(top->members.size(), 1u);
  EXPECT_EQ(top->members.front().value.size(), 200000u);
  EXPECT_FALSE(scan_json_top_level(std::string(100000, '[') + std::string(99999, ']')));
}

// The public conformance suite: every document that must be accepted is, and every one that must
// be refused is.
TEST(JsonTopLevel, ConformanceSuite) {
  const fs::path suite = fs::path(MORVANE_SHARED_TESTDATA) / "JSONTestSuite" / "test_parsing";
  if (!fs::is_directory(suite)) GTEST_SKIP() << "no conformance suite at " << suite;
  int checked = 0;
  for (const auto& entry : fs::directory_iterator(suite)) {
    const auto name = entry.path().filename().string();
    const bool valid = scan_json_top_level(testing::read_file(entry.path())).has_value();
    if (name.starts_with("y_")) {
      EXPECT_TRUE(valid) << name;
      ++checked;
    } else if (name.starts_with("n_")) {
      EXPECT_FALSE(valid) << name;
      ++checked;
    }
  }
  EXPECT_GT(checked, 0);
}

}  // namespace
}  // namespace morvane::base
