/*
 * Checks both directions of the JSON exchange between page script and program: reading a message
 * into a call, and writing the reply to it. The id ties the two together, since a reply repeats
 * the id of its call. Reading is strict and reports the id apart from the verdict, so a malformed
 * call can still be answered when its id is usable. Arguments and results travel differently:
 * arguments arrive as JSON text inside a string, while a result is placed in the reply as JSON.
 */
#include "platform/common/web_message.hpp"

#include <gtest/gtest.h>

#include <string>

namespace morvane::platform::common {
namespace {

using namespace std::string_literals;

// A call has exactly the members id, command and args, in any order, the last two being strings.
// If the text parses as an object with a valid id but breaks this rule, the id is kept and is_call
// is false. Text that fails to parse, or repeats a member, yields no id.
TEST(WebMessage, ReadsExactlyACall) {
  struct Row {
    const char* name;
    std::string text;
    std::optional<std::uint64_t> id;
    bool is_call;
    std::string command, args;
  };
  // The largest id is 2^53 - 1. From 2^53 on, a script number no longer tells neighbours apart:
  // 9007199254740993 would read as 9007199254740992, and a reply could reach the wrong call. The
  // expected name with a NUL needs the s suffix to keep all eight characters.
  const Row rows[] = {
      {"a call", R"({"id":7,"command":"desktop_status","args":"{}"})", 7, true, "desktop_status",
       "{}"},
      {"members in another order",
       R"({"args":"{\"enabled\":true}","command":"set_startup","id":0})", 0, true, "set_startup",
       R"({"enabled":true})"},
      {"a NUL in the name travels", R"({"id":1,"command":"quit\u0000app","args":"{}"})", 1, true,
       "quit\0app"s, "{}"},
      {"the largest id", R"({"id":9007199254740991,"command":"c","args":"{}"})", kMaxWebMessageId,
       true, "c", "{}"},
      {"an id past what script counts exactly",
       R"({"id":9007199254740992,"command":"c","args":"{}"})", std::nullopt, false, "", ""},
      {"a negative id", R"({"id":-1,"command":"c","args":"{}"})", std::nullopt, false, "", ""},
      {"a fractional id", R"({"id":1.5,"command":"c","args":"{}"})", std::nullopt, false, "", ""},
      {"an id as text", R"({"id":"1","command":"c","args":"{}"})", std::nullopt, false, "", ""},
      {"arguments as an object, answered by id", R"({"id":3,"command":"c","args":{}})", 3, false,
       "", ""},
      {"no arguments", R"({"id":3,"command":"c"})", 3, false, "", ""},
      {"a member more", R"({"id":3,"command":"c","args":"{}","window":"desktop"})", 3, false, "",
       ""},
      {"a member named twice", R"({"id":3,"command":"c","command":"d","args":"{}"})", std::nullopt,
       false, "", ""},
      {"a lone surrogate", R"({"id":3,"command":"\ud800","args":"{}"})", std::nullopt, false, "",
       ""},
      {"invalid UTF-8", "{\"id\":3,\"command\":\"\xff\",\"args\":\"{}\"}", std::nullopt, false, "",
       ""},
      {"trailing text", R"({"id":3,"command":"c","args":"{}"} x)", std::nullopt, false, "", ""},
      {"an array", R"([3,"c","{}"])", std::nullopt, false, "", ""},
      {"a string", R"("call")", std::nullopt, false, "", ""},
      {"nothing", "", std::nullopt, false, "", ""},
  };
  for (const auto& row : rows) {
    const auto message = read_web_message(row.text);
    EXPECT_EQ(message.id, row.id) << row.name;
    EXPECT_EQ(message.is_call, row.is_call) << row.name;
    EXPECT_EQ(message.command, row.command) << row.name;
    EXPECT_EQ(message.args_json, row.args) << row.name;
  }
}

TEST(WebMessage, AMessageOverTheBoundIsNotRead) {
  const std::string head = R"({"id":1,"command":"c","args":")";
  const std::string tail = R"("})";
  // The padding fills args until the whole text is exactly kMaxWebMessageBytes long, which is
  // still accepted.
  std::string text =
      head + std::string(kMaxWebMessageBytes - head.size() - tail.size(), ' ') + tail;
  EXPECT_TRUE(read_web_message(text).is_call);
  // The extra space lands inside the args string, so the JSON stays valid and length alone is the
  // reason for refusal. Not even the id is read.
  text.insert(head.size(), " ");
  const auto message = read_web_message(text);
  EXPECT_FALSE(message.is_call);
  EXPECT_FALSE(message.id.has_value());
}

// A result that does not parse becomes null with ok still true, so one bad result cannot break the
// reply around it. Error text is escaped as a JSON string, and the invalid byte 0xff turns into
// U+FFFD, the bytes ef bf bd.
TEST(WebMessage, RepliesNameTheCallAndCarryTheAnswer) {
  struct Row {
    const char* name;
    Reply reply;
    std::string text;
  };
  const Row rows[] = {
      {"a result", Reply(R"({"version":"0.1.1"})"),
       R"({"id":42,"ok":true,"result":{"version":"0.1.1"}})"},
      {"no result", Reply("null"), R"({"id":42,"ok":true,"result":null})"},
      {"a result that is not JSON", Reply("{"), R"({"id":42,"ok":true,"result":null})"},
      {"a refusal", Reply(std::unexpected("Command not allowed"s)),
       R"({"id":42,"ok":false,"error":"Command not allowed"})"},
      {"a refusal with quotes and a line break", Reply(std::unexpected("a \"b\"\nc"s)),
       R"({"id":42,"ok":false,"error":"a \"b\"\nc"})"},
      {"a refusal in broken UTF-8", Reply(std::unexpected("x\xff"s)),
       "{\"id\":42,\"ok\":false,\"error\":\"x\xef\xbf\xbd\"}"},
  };
  for (const auto& row : rows) EXPECT_EQ(web_message_reply(42, row.reply), row.text) << row.name;
}

}  // namespace
}  // namespace morvane::platform::common
