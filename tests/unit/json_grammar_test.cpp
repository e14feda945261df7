// The two JSON readers, strict JSON and the top-level scanner, held to one table of the grammar,
// so that neither can come to accept a text the other refuses without a row saying why.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <string_view>

#include "base/json_strict.hpp"
#include "base/json_top_level.hpp"
#include "support/temp_dir.hpp"

namespace morvane::base {
namespace {

namespace fs = std::filesystem;

// Where strict JSON parts from the grammar on a text the grammar allows.
enum class Strict {
  kAgrees,
  // It builds a C++ value of every value, and refuses what none can hold (1e400, "\ud800").
  kCannotRepresent,
  // Outside input may not name a member twice.
  kRepeatsAMember,
};

struct GrammarRow {
  const char* name;
  std::string_view text;
  bool grammatical;
  Strict strict = Strict::kAgrees;
};

constexpr GrammarRow kGrammar[] = {
    {"object", R"({"a":1})", true},
    {"nested objects reuse names", R"({"a":{"a":1},"b":{"a":2}})", true},
    {"repeated member", R"({"enabled":true,"enabled":false})", true, Strict::kRepeatsAMember},
    {"repeated member in a nested object", R"({"rows":[{"id":"a","id":"b"}]})", true,
     Strict::kRepeatsAMember},
    {"number beyond a double", "[1e400]", true, Strict::kCannotRepresent},
    {"negative number beyond a double", "[-1e400]", true, Strict::kCannotRepresent},
    {"integer of many digits", "[123456789012345678901234567890123456789]", true},
    {"number below a double's precision", "[1e-400]", true},
    {"unpaired high surrogate escape", R"(["\ud800"])", true, Strict::kCannotRepresent},
    {"unpaired low surrogate escape", R"(["\udc00"])", true, Strict::kCannotRepresent},
    {"surrogates in the wrong order", R"(["\udc00\ud800"])", true, Strict::kCannotRepresent},
    {"high surrogate before a plain escape", R"(["\ud800\n"])", true, Strict::kCannotRepresent},
    {"unpaired surrogate in a name", R"({"\ud800":1})", true, Strict::kCannotRepresent},
    {"every escape", R"(["\"\\\/\b\f\n\r\t\u00e9"])", true},
    {"UTF-8 of every length", "[\"\x24\xC2\xA2\xE2\x82\xAC\xF0\x90\x8D\x88\"]", true},
    {"highest code point", "[\"\xF4\x8F\xBF\xBF\"]", true},
    {"scalar at the top", " -0.5E+3 ", true},
    {"string at the top", R"("top")", true},
    {"empty array", "[]", true},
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
    {"invalid UTF-8 continuation", "\"\xC3\x28\"", false},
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
    {"single-quoted name", R"({'a':1})", false},
    {"mismatched brackets", "[}", false},
    {"unclosed", R"({"a":[1})", false},
    {"two values", "{} {}", false},
    {"comment", "[] // x", false},
    {"capitalised literal", "[True]", false},
    {"truncated literal", "[tru]", false},
};

TEST(JsonGrammar, TheTopLevelScannerAcceptsTheGrammarExactly) {
  for (const auto& row : kGrammar) {
    EXPECT_EQ(scan_json_top_level(row.text).has_value(), row.grammatical) << row.name;
  }
}

TEST(JsonGrammar, StrictJsonAcceptsTheGrammarButForItsOwnTwoRefusals) {
  for (const auto& row : kGrammar) {
    const auto parsed = parse_strict_json(row.text);
    if (row.grammatical && row.strict == Strict::kAgrees) {
      EXPECT_TRUE(parsed.has_value()) << row.name;
      continue;
    }
    ASSERT_FALSE(parsed.has_value()) << row.name;
    const auto expected =
        row.strict == Strict::kRepeatsAMember ? JsonError::kDuplicateMember : JsonError::kSyntax;
    EXPECT_EQ(parsed.error(), expected) << row.name;
  }
}

// The cursor that readers build their values with reads by the same rules as strict JSON: it
// takes a whole text exactly when strict JSON does.
bool cursor_reads_whole(std::string_view text) {
  JsonCursor cursor(text);
  return cursor.skip_value() && cursor.at_end();
}

TEST(JsonGrammar, TheCursorAcceptsWhatStrictJsonAccepts) {
  for (const auto& row : kGrammar) {
    EXPECT_EQ(cursor_reads_whole(row.text), parse_strict_json(row.text).has_value()) << row.name;
  }
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_TRUE(cursor_reads_whole(deep)) << "nesting as deep as the text allows";
  EXPECT_FALSE(cursor_reads_whole(deep.substr(1)));
}

// The public conformance suite, read once for both: every document that must be accepted is (by
// strict JSON, but for the two that repeat a member), and every one that must be refused is.
TEST(JsonGrammar, ConformanceSuite) {
  const fs::path suite = fs::path(MORVANE_SHARED_TESTDATA) / "JSONTestSuite" / "test_parsing";
  if (!fs::is_directory(suite)) GTEST_SKIP() << "no conformance suite at " << suite;
  const std::set<std::string> repeats_a_member{"y_object_duplicated_key.json",
                                               "y_object_duplicated_key_and_value.json"};
  int checked = 0;
  for (const auto& entry : fs::directory_iterator(suite)) {
    const auto name = entry.path().filename().string();
    if (!name.starts_with("y_") && !name.starts_with("n_")) continue;
    const bool must_accept = name.starts_with("y_");
    const std::string text = test_support::read_file(entry.path());
    EXPECT_EQ(scan_json_top_level(text).has_value(), must_accept) << name;
    EXPECT_EQ(parse_strict_json(text).has_value(), must_accept && !repeats_a_member.contains(name))
        << name;
    ++checked;
  }
  // The cursor agrees with strict JSON on every document, the implementation-defined ones too.
  for (const auto& entry : fs::directory_iterator(suite)) {
    const std::string text = test_support::read_file(entry.path());
    EXPECT_EQ(cursor_reads_whole(text), parse_strict_json(text).has_value())
        << entry.path().filename();
  }
  EXPECT_GT(checked, 0);
}

}  // namespace
}  // namespace morvane::base
