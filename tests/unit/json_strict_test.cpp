#include "base/json_strict.hpp"

#include <gtest/gtest.h>

namespace morvane::base {
namespace {

// Page arguments are told apart by these kinds (a due time must be an unsigned integer).
TEST(StrictJson, KeepsTheKindOfEachValue) {
  const auto parsed = parse_strict_json(
      R"({"u":7,"i":-7,"f":1.5,"e":1e2,"big":18446744073709551615,"bigger":18446744073709551616,)"
      R"("s":"x","t":true,"n":null,"a":[1,[2,{"k":[]}]],"o":{"k":{}}})");
  ASSERT_TRUE(parsed);
  const auto& value = *parsed;
  EXPECT_TRUE(value["u"].is_number_unsigned());
  EXPECT_TRUE(value["i"].is_number_integer() && !value["i"].is_number_unsigned());
  EXPECT_TRUE(value["f"].is_number_float());
  EXPECT_TRUE(value["e"].is_number_float());
  EXPECT_EQ(value["big"].get<std::uint64_t>(), 18446744073709551615ULL);
  EXPECT_TRUE(value["bigger"].is_number_float());
  EXPECT_EQ(value["s"], "x");
  EXPECT_EQ(value["t"], true);
  EXPECT_TRUE(value["n"].is_null());
  EXPECT_EQ(value["a"].dump(), R"([1,[2,{"k":[]}]])");
  EXPECT_EQ(value["o"].dump(), R"({"k":{}})");
  EXPECT_EQ(value.size(), 11U);
  EXPECT_EQ(parse_strict_json("[]")->dump(), "[]");
  EXPECT_EQ(parse_strict_json(R"("top")")->dump(), R"("top")");
}

// Repeated members inside the value of a repeated member: still only a refusal, never an
// exception or a value built from the wrong members.
TEST(StrictJson, RepeatedMembersInsideARepeatedMembersValue) {
  for (const char* text :
       {R"({"a":1,"a":{"b":1,"b":2,"c":3}})", R"({"a":1,"a":{"b":{"x":1,"x":[1]},"b":2,"d":{}}})",
        R"([{"k":1,"k":{"k":1,"k":{"k":1,"k":2,"j":[{"m":1,"m":2,"n":3}]}}}])"}) {
    const auto parsed = parse_strict_json(text);
    ASSERT_FALSE(parsed) << text;
    EXPECT_EQ(parsed.error(), JsonError::kDuplicateMember) << text;
  }
}

// A text with a repeated member that is also malformed further on is refused as malformed.
TEST(StrictJson, MalformedTextIsASyntaxErrorEvenAfterARepeatedMember) {
  const auto parsed = parse_strict_json(R"({"a":1,"a":2,"b":})");
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error(), JsonError::kSyntax);
}

TEST(StrictJson, DeepNestingDoesNotOverflowTheStack) {
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_TRUE(parse_strict_json(deep));
}

}  // namespace
}  // namespace morvane::base
