/*
 * Checks that scan_json_top_level splits a document into its outermost members or elements and
 * hands their values back as unparsed text. The table compares kind, members and elements
 * together, so a list that does not apply to the document must come back empty. A second test
 * nests 100000 levels deep, where a scanner that recursed once per level would risk its stack.
 */
#include "base/json_top_level.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morvane::base {
namespace {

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
    // Stops the test here when the scan gave nothing, since the next lines read through top.
    ASSERT_TRUE(top) << row.name;
    EXPECT_EQ(top->kind, row.kind) << row.name;
    Members members;
    // Turned into pairs so that one comparison covers names, values, order and repeated names.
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
  // The value is the 100000 opening and 100000 closing brackets, without the name or the outer
  // braces.
  EXPECT_EQ(top->members.front().value.size(), 200000u);
  // One bracket short: 100000 opened and 99999 closed leave one array open, so the text must be
  // refused.
  EXPECT_FALSE(scan_json_top_level(std::string(100000, '[') + std::string(99999, ']')));
}

}  // namespace
}  // namespace morvane::base
