/*
 * Drives the reminder feature through its bridge command, its store and its periodic check, with
 * the clock, notifications and timers replaced by fakes. A push enters as JSON text, is judged by
 * its caller, its grammar and then its rules, and replaces the stored list. The check compares
 * that list with the clock, asks for one notification and records the keys of what it announced.
 * The cases share this order: set the clock, push, then check, because the age of the push and the
 * age of each due time both decide the outcome.
 */
#include <gtest/gtest.h>

#include <limits>
#include <thread>

#include "controls/messages.hpp"
#include "controls/reminder_commands.hpp"
#include "reminders/sync.hpp"
#include "reminders/task.hpp"
#include "support/started_app.hpp"

namespace morvane::reminders {
namespace {

using controls::kBridgeInvalidArgs;
using controls::kInvalidReminderData;
using controls::kUntrustedReminderSource;

// Seconds since the epoch, the unit of every due time here. Limits are written as offsets from it,
// so a case reads as "this many seconds before or after the push".
constexpr std::uint64_t kNow = 1'800'000'000;
// Still fits the 64-bit due field, so it is read without error and refused later, by the range
// rule.
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
// The reply to an accepted push: success carrying the JSON text null, as opposed to the error side
// used for refusals.
const platform::Reply kDone("null");

// Builds the object form of a row, so row("a", 5) gives {"id":"a","due":5}. The id is not escaped:
// a quote or backslash in it would change the JSON rather than the id.
std::string row(std::string_view id, std::uint64_t due) {
  return R"({"id":")" + std::string(id) + R"(","due":)" + std::to_string(due) + "}";
}
// Joins the rows as raw text, with a comma before each but the first. Since nothing is checked or
// escaped, a test can put a malformed row at a chosen place and keep the rest of the push well
// formed.
std::string call(std::string_view identity, const std::vector<std::string>& rows) {
  std::string text = R"({"identity":")" + std::string(identity) + R"(","rows":[)";
  for (std::size_t i = 0; i < rows.size(); ++i) text += (i ? "," : "") + rows[i];
  return text + "]}";
}
// The ids r0, r1 and so on are distinct and the due times valid, so the number of rows is what
// such a list is judged on. Tests over the limit also search the text for these ids to find where
// to cut it.
std::vector<std::string> many(std::size_t n) {
  std::vector<std::string> rows;
  for (std::size_t i = 0; i < n; ++i) rows.push_back(row("r" + std::to_string(i), kNow));
  return rows;
}

// Each test gets a started app with the workspace window open and the clock at kNow. The clock
// stands still until at() moves it, which makes limits of a single second testable.
class Reminders : public test_support::StartedApp {
 protected:
  // The base set-up comes first, since opening the window and setting the clock both need the app
  // it starts.
  void SetUp() override {
    StartedApp::SetUp();
    workspace = open_workspace_window();
    at(kNow);
  }
  void at(std::uint64_t now) {
    app.time.set(std::chrono::system_clock::time_point(std::chrono::seconds(now)));
  }
  // Sends the push as the workspace window on its own origin, the caller the command accepts.
  // Refusals seen through this helper therefore come from the text or its values, not from the
  // source test.
  platform::Reply sync(const std::string& args) {
    return app.call_as({"workspace", "https://workspace.morvane.test/calls", true, true},
                       "sync_reminders", args);
  }
  void notifications(bool on) { state->preferences.lock()->notifications = on; }
  // Counts since the start of the test, as nothing here clears the list. Tests with several cases
  // compare against an earlier count or expect a running total. It takes the fake's mutex itself.
  std::size_t shown() {
    std::lock_guard lock(app.notifications.mutex);
    return app.notifications.shown.size();
  }

  std::shared_ptr<test_support::FakeWindow> workspace;
};

// Both ends of the due range are included: from 120 s before the push to 86400 s after it. The
// neighbours one second outside, at 121 and 86401, must be refused.
TEST_F(Reminders, TheWholeListIsCheckedAgainstOneMoment) {
  const std::string id80(80, 'a');
  const std::string id81(81, 'a');
  struct Row {
    const char* name;
    std::string args;
    bool accepted;
  };
  // An identity may hold a colon but an id may not; announcement keys are written as id, colon,
  // due time. An empty identity is accepted with an empty list alone, which is how a push clears
  // the reminders.
  const Row rows[] = {
      {"due 120 s ago", call("u-1", {row("a", kNow - 120)}), true},
      {"due 121 s ago", call("u-1", {row("a", kNow - 121)}), false},
      {"due a day ahead", call("u-1", {row("a", kNow + 86400)}), true},
      {"due a day and a second ahead", call("u-1", {row("a", kNow + 86401)}), false},
      {"largest due time", call("u-1", {row("a", kMax)}), false},
      {"64 rows", call("u-1", many(64)), true},
      {"65 rows", call("u-1", many(65)), false},
      {"identity of 80 bytes", call(id80, {}), true},
      {"identity of 81 bytes", call(id81, {}), false},
      {"identity with colon and hyphen", call("tenant:user-7", {row("a", kNow)}), true},
      {"identity with an underscore", call("user_7", {}), false},
      {"identity with a dot", call("user.7", {}), false},
      {"identity with a space", call("user 7", {}), false},
      {"id of 80 bytes", call("u", {row(id80, kNow)}), true},
      {"id of 81 bytes", call("u", {row(id81, kNow)}), false},
      {"empty id", call("u", {row("", kNow)}), false},
      {"id with a colon", call("u", {row("a:b", kNow)}), false},
      {"non-ASCII id", call("u", {row("caf\xC3\xA9", kNow)}), false},
      {"empty identity, empty list", call("", {}), true},
      {"empty identity with a row", call("", {row("a", kNow)}), false},
      {"duplicates are not refused", call("u", {row("a", kNow), row("a", kNow)}), true},
  };
  for (const auto& row : rows) {
    // A copy, not a reference: the temporary from lock() ends with this statement, so the store is
    // free again when sync needs it. The store carries over from row to row, so a refusal is
    // compared with what the last accepted push left.
    const auto before = *state->reminders.lock();
    const auto reply = sync(row.args);
    if (row.accepted) {
      EXPECT_EQ(reply, kDone) << row.name;
      EXPECT_EQ(state->reminders.lock()->synced_at, kNow) << row.name;
    } else {
      EXPECT_EQ(reply, platform::Reply(std::unexpected(std::string(kInvalidReminderData))))
          << row.name;
      // A refused push must leave the store as it was, including the time of the last push. If a
      // bad push refreshed synced_at, an old list would pass for a fresh one.
      const auto after = *state->reminders.lock();
      EXPECT_EQ(after.identity, before.identity) << row.name;
      EXPECT_EQ(after.rows.size(), before.rows.size()) << row.name;
      EXPECT_EQ(after.synced_at, before.synced_at) << row.name;
    }
  }
}

// Failures of form get a different answer from failures of value. A due time that cannot be read
// as an unsigned 64-bit whole number is a bridge argument error, while a readable one out of range
// is invalid reminder data.
TEST_F(Reminders, RowsAreReadInTwoFormsAndAnythingElseIsTheBridgesArgumentError) {
  struct Row {
    const char* name;
    std::string rows;
    bool accepted;
  };
  const std::string now = std::to_string(kNow);
  // Unknown members of an object row are skipped, whatever their shape, but a repeated one is
  // refused. 18446744073709551616 is 2 to the 64th, one more than kMax, so it already fails in
  // reading.
  const Row rows[] = {
      {"object", R"([{"id":"a","due":)" + now + "}]", true},
      {"pair", R"([["a",)" + now + "]]", true},
      {"object with more members", R"([{"due":)" + now + R"(,"id":"a","note":[1,{}]}])", true},
      {"member named twice", R"([{"id":"a","id":"b","due":)" + now + "}]", false},
      {"member names are case-sensitive", R"([{"ID":"a","due":)" + now + "}]", false},
      {"pair of three", R"([["a",)" + now + ",1]]", false},
      {"pair the wrong way round", "[[" + now + R"(,"a"]])", false},
      {"due with a fraction", R"([["a",1.5]])", false},
      {"due negative", R"([["a",-1]])", false},
      {"due with an exponent", R"([["a",1e9]])", false},
      {"due one past 64 bits", R"([["a",18446744073709551616]])", false},
      {"due as a string", R"([["a",")" + now + "\"]]", false},
      {"due null", R"([["a",null]])", false},
      {"rows not a list", R"({"id":"a","due":1})", false},
  };
  for (const auto& row : rows) {
    const auto reply = sync(R"({"identity":"u","rows":)" + row.rows + "}");
    EXPECT_EQ(reply, row.accepted
                         ? kDone
                         : platform::Reply(std::unexpected(std::string(kBridgeInvalidArgs))))
        << row.name;
  }
  // The identity is required even when the list is empty: leaving it out is not the same as
  // sending an empty one.
  EXPECT_EQ(sync(R"({"rows":[]})"),
            platform::Reply(std::unexpected(std::string(kBridgeInvalidArgs))));
  EXPECT_EQ(sync(R"({"identity":7,"rows":[]})"),
            platform::Reply(std::unexpected(std::string(kBridgeInvalidArgs))));
}

// A list longer than the limit is refused at its first extra row, which is read like any other:
// what lies after that row is not read at all, so however wrong it is, the answer is
// "Invalid reminder data". Anything wrong up to and in that row is the bridge's argument error.
TEST_F(Reminders, AListOverTheLimitIsRefusedAtItsFirstExtraRow) {
  const std::string now = std::to_string(kNow);
  // Puts one odd row into an otherwise valid list of 1000. The index counts from zero, so kMaxRows
  // is the first extra row, the 65th, and kMaxRows - 1 is the last one within the limit.
  const auto over = [&](std::size_t at, const std::string& odd) {
    auto rows = many(1000);
    rows[at] = odd;
    return call("u", rows);
  };
  // The list alone: `{"identity":"u","rows":` before it and `}` after it taken off.
  const std::string whole = call("u", many(1000));
  // The text before the list is 23 characters long and one brace follows it, hence 24 fewer in
  // length. What remains is the bare array, to be placed in pushes with another identity or none.
  const std::string thousand = whole.substr(23, whole.size() - 24);
  const auto data = platform::Reply(std::unexpected(std::string(kInvalidReminderData)));
  const auto args = platform::Reply(std::unexpected(std::string(kBridgeInvalidArgs)));
  struct Row {
    const char* name;
    std::string args;
    platform::Reply reply;
  };
  // Cutting the text at r64 ends it inside the 65th row, which must be read whole, so that is an
  // argument error. Cutting at r65 ends it inside the 66th, after reading has stopped, so the
  // answer is about the data. An identity placed after the list is not reached either, so its
  // wrong type or absence goes unnoticed.
  const Row rows[] = {
      {"1000 rows", call("u", many(1000)), data},
      {"the first extra row breaks a rule too", over(kMaxRows, row("a:b", kNow)), data},
      {"the first extra row is not JSON", over(kMaxRows, R"({"id":"z","due":})"), args},
      {"the first extra row without its due time", over(kMaxRows, R"({"id":"z"})"), args},
      {"the last row within the limit has a negative due time", over(kMaxRows - 1, R"(["z",-1])"),
       args},
      {"a row within the limit with a fraction", over(3, R"(["z",1.5])"), args},
      {"the row after the first extra one is not JSON", over(kMaxRows + 1, R"({"id":)"), data},
      {"a later row is not JSON", over(900, R"({"id":"z","due":})"), data},
      {"a later row names a member twice", over(900, R"({"id":"z","id":"y","due":1})"), data},
      {"a later row with a bad UTF-8 byte", over(900, "[\"\xC0\xAF\",1]"), data},
      {"the list cut off in its first extra row", whole.substr(0, whole.find("r64\"")), args},
      {"the list cut off right after its first extra row", whole.substr(0, whole.find("r65\"")),
       data},
      {"the list cut off later", whole.substr(0, whole.size() / 2), data},
      {"text after the object", call("u", many(1000)) + "x", data},
      {"identity after the list, a number", R"({"rows":)" + thousand + R"(,"identity":7})", data},
      {"no identity at all", R"({"rows":)" + thousand + "}", data},
      {"an identity that breaks a rule", call("u_1", many(1000)), data},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(sync(row.args), row.reply) << row.name;
    // Both kinds of refusal must store nothing, not even the 64 good rows that came before the
    // extra one.
    EXPECT_TRUE(state->reminders.lock()->rows.empty()) << row.name;
  }
}

// The push is read straight from its text; what the JSON grammar allows, and only that, is read
// as it would be through a JSON document.
TEST_F(Reminders, ThePushIsReadByTheStrictJsonGrammar) {
  const std::string now = std::to_string(kNow);
  const auto args = platform::Reply(std::unexpected(std::string(kBridgeInvalidArgs)));
  const auto data = platform::Reply(std::unexpected(std::string(kInvalidReminderData)));
  struct Row {
    const char* name;
    std::string args;
    platform::Reply reply;
  };
  // Places extra members between the identity and the rows. The argument must be empty or bring
  // its own trailing comma: "x":01, gives {"identity":"u","x":01,"rows":...}, in which the number
  // is the one thing wrong.
  const auto push = [&](std::string_view more) {
    return R"({"identity":"u",)" + std::string(more) + R"("rows":[["a",)" + now + "]]}";
  };
  const Row rows[] = {
      {"escaped id", R"({"identity":"\u0075","rows":[["\u0061\/",)" + now + "]]}", data},
      {"escaped id of letters", R"({"identity":"\u0075","rows":[["\u0061b",)" + now + "]]}", kDone},
      {"escaped member name", R"({"identity":"u","rows":[{"\u0069d":"a","due":)" + now + "}]}",
       kDone},
      {"escaped name repeating another",
       R"({"identity":"u","rows":[{"id":"a","\u0069d":"a","due":)" + now + "}]}", args},
      {"space around every token",
       " { \"identity\" : \"u\" , \"rows\" : [ [ \"a\" , " + now + " ] ] } ", kDone},
      {"ignored numbers of every kind",
       push(R"("x":[-1,0.5,1e-400,-0,18446744073709551616,1E+2],)"), kDone},
      {"ignored number too large", push(R"("x":1e309,)"), args},
      {"ignored integer of 400 digits", push(R"("x":)" + std::string(400, '9') + ","), args},
      {"ignored number with a leading zero", push(R"("x":01,)"), args},
      {"ignored number with a plus", push(R"("x":+1,)"), args},
      {"ignored number ending in a point", push(R"("x":1.,)"), args},
      {"ignored literals", push(R"("x":[true,false,null],)"), kDone},
      {"ignored literal misspelt", push(R"("x":nul,)"), args},
      {"ignored deep nesting",
       push(R"("x":)" + std::string(5000, '[') + std::string(5000, ']') + ","), kDone},
      {"ignored object naming a member twice", push(R"("x":{"a":1,"b":{},"a":2},)"), args},
      {"ignored names twice in separate objects", push(R"("x":[{"a":1},{"a":2}],)"), kDone},
      {"ignored member named twice at the top", push(R"("x":1,"x":1,)"), args},
      {"identity named twice", push(R"("identity":"u",)"), args},
      {"ignored text with a surrogate pair", push(R"("x":"\ud83d\ude00",)"), kDone},
      {"ignored text with a lone high surrogate", push(R"("x":"\ud83d",)"), args},
      {"ignored text with a raw tab", push("\"x\":\"a\tb\","), args},
      {"ignored text with an escaped NUL", push(R"("x":"\u0000",)"), kDone},
      {"ignored text with UTF-8", push("\"x\":\"\xE2\x80\xA6\xF0\x9F\x98\x80\","), kDone},
      {"ignored text with an overlong encoding", push("\"x\":\"\xE0\x80\xAF\","), args},
      {"ignored text with an encoded surrogate", push("\"x\":\"\xED\xA0\x80\","), args},
      {"ignored text past U+10FFFF", push("\"x\":\"\xF4\x90\x80\x80\","), args},
      {"ignored text cut short", push("\"x\":\"\xE2\x80\","), args},
      {"a byte-order mark first", "\xEF\xBB\xBF" + push(""), args},
      {"a NUL byte after the object", push("") + std::string(1, '\0'), args},
      {"a trailing comma", R"({"identity":"u","rows":[],})", args},
      {"a trailing comma in the list", R"({"identity":"u","rows":[["a",)" + now + "],]}", args},
      {"not an object", R"([{"identity":"u","rows":[]}])", args},
      {"empty text", "", args},
      {"an empty pair", R"({"identity":"u","rows":[[]]})", args},
      {"an empty object row", R"({"identity":"u","rows":[{}]})", args},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(sync(row.args), row.reply) << row.name;
  }
}

// Reading ends with the first extra row: a list far over the limit leaves no more behind than one
// just over it.
TEST(ReminderPushText, KeepsNoRowPastTheFirstOneOverTheLimit) {
  // Exactly at the limit, one over it, and far over it. The last two must leave the same number of
  // rows behind.
  for (const std::size_t listed : {std::size_t{64}, std::size_t{65}, std::size_t{5000}}) {
    const auto push = controls::ReminderPush::read_text(call("u", many(listed)));
    ASSERT_TRUE(push) << listed;
    // With a limit of 64 the expected sizes are 64, 65 and 65. The one extra row is kept so that
    // the list can still be recognised as too long.
    EXPECT_EQ(push->rows.size(), std::min(listed, kMaxRows + 1)) << listed;
    // Checks which rows were kept, not just how many: for 5000 listed rows the last one is r64, so
    // the front of the list was read in order.
    EXPECT_EQ(push->rows.back().id, "r" + std::to_string(std::min(listed, kMaxRows + 1) - 1));
    // The kept rows of an overlong list must fail validation on their own, since nothing else in
    // the result of reading is consulted here. Were the extra row dropped, the remaining 64 would
    // pass as a complete list.
    EXPECT_FALSE(valid_list(push->identity, push->rows, kNow) && listed > kMaxRows) << listed;
  }
}

// Through capabilities that would admit the push from anywhere, so that only the command's own
// source test stands in the way. A list over the limit, which is not read whole, is still judged
// by its caller first.
TEST_F(Reminders, OnlyTheWorkspaceWindowOnItsOriginMaySync) {
  // With the usual capabilities a foreign caller could be turned away before the command runs, and
  // this test would then say nothing about the command's own source test.
  const auto everything = test_support::admit_every_call();
  struct Row {
    const char* name;
    platform::Caller caller;
  };
  // The first caller differs by its window and its page. The others use the right window name and
  // differ by host, port or scheme, so the whole origin has to match.
  const Row rows[] = {
      {"the settings page", {"desktop", std::string(test_support::kLocalPageUrl), true, true}},
      {"another origin", {"workspace", "https://evil.test/", true, true}},
      {"another port", {"workspace", "https://workspace.morvane.test:8443/", true, true}},
      {"plain http", {"workspace", "http://workspace.morvane.test/", true, true}},
  };
  // The second push would be answered with "Invalid reminder data" if its content were judged
  // first. Getting the untrusted source error for it shows that the caller is tested before that
  // answer is given.
  for (const auto& args : {call("u", {row("a", kNow)}), call("u", many(1000))}) {
    for (const auto& row : rows) {
      EXPECT_EQ(app.call_as(row.caller, "sync_reminders", args, everything),
                platform::Reply(std::unexpected(std::string(kUntrustedReminderSource))))
          << row.name;
    }
  }
  EXPECT_TRUE(state->reminders.lock()->rows.empty());
}

TEST(ReminderList, DueTimesNearTheEndOfTimeSaturate) {
  // 86400 s after this moment lies beyond the largest 64-bit value. The upper end has to stop at
  // kMax; if it wrapped round to a small number, this due time would be refused. The next case is
  // 50 s before the same moment, within the 120 s allowed.
  EXPECT_TRUE(valid_list("u", {{"a", kMax}}, kMax - 100));
  EXPECT_TRUE(valid_list("u", {{"a", kMax - 150}}, kMax - 100)) << "120 s before, saturated";
  // At an ordinary moment the extremes are plainly out of range, and the arithmetic must not bring
  // them back in: adding 120 to kMax without saturation, for example, would wrap to 119.
  EXPECT_FALSE(valid_list("u", {{"a", kMax}}, kNow));
  EXPECT_FALSE(valid_list("u", {{"a", 0}}, kNow));
}

TEST_F(Reminders, TheStoreRemembersAnnouncementsOnlyWhileTheyStillApply) {
  ASSERT_EQ(sync(call("u", {row("a", kNow), row("b", kNow + 60)})), kDone);
  // Written straight into the store, so that the test depends on how a push treats the set and not
  // on a check having run. A key is the id, a colon and the due time, so the same id at another
  // time is another reminder.
  state->reminders.lock()->notified = {"a:" + std::to_string(kNow),
                                       "b:" + std::to_string(kNow + 60)};
  // The same list again keeps both.
  ASSERT_EQ(sync(call("u", {row("a", kNow), row("b", kNow + 60)})), kDone);
  EXPECT_EQ(state->reminders.lock()->notified.size(), 2u);
  // Moving one to a new time forgets its old announcement only.
  ASSERT_EQ(sync(call("u", {row("a", kNow), row("b", kNow + 90)})), kDone);
  // The key of b named kNow + 60 and its row now says kNow + 90, so the key matches no row and is
  // dropped. When the new time comes, b can be announced again.
  EXPECT_EQ(state->reminders.lock()->notified,
            std::unordered_set<std::string>{"a:" + std::to_string(kNow)});
  // Another user: nothing was announced to them.
  ASSERT_EQ(sync(call("v", {row("a", kNow)})), kDone);
  // The row is identical to one already announced, so its key would still match. It is the change
  // of identity that empties the set.
  EXPECT_TRUE(state->reminders.lock()->notified.empty());
  // An empty push empties the list and refreshes the time.
  at(kNow + 5);
  ASSERT_EQ(sync(call("", {})), kDone);
  const auto store = *state->reminders.lock();
  EXPECT_TRUE(store.rows.empty());
  EXPECT_EQ(store.identity, "");
  // Clearing the list counts as a push: its time moves on by the 5 s that have passed, although
  // there are no rows to show for it.
  EXPECT_EQ(store.synced_at, kNow + 5);
}

// Due rows are gathered into one notification, and each is then remembered by its key, so neither
// a later check nor a repeated push brings it back.
TEST_F(Reminders, EachDueReminderIsAnnouncedOnceByOneNotification) {
  notifications(true);
  ASSERT_EQ(sync(call("u", {row("a", kNow + 30), row("b", kNow + 30), row("c", kNow + 30),
                            row("d", kNow + 90)})),
            kDone);
  struct Step {
    std::uint64_t at;
    bool resync;
    CheckOutcome outcome;
    std::size_t shown;
  };
  // The pushes at 45 and 90 s also keep the list fresh: by the last step the first push is 100 s
  // old, which would be stale. At 90 s the keys of a, b and c are still in the set, so d alone is
  // new and the total goes from 1 to 2.
  const Step steps[] = {
      {kNow + 10, false, CheckOutcome::kNothingNew, 0},
      {kNow + 29, false, CheckOutcome::kNothingNew, 0},
      {kNow + 30, false, CheckOutcome::kAnnounced, 1},  // three newly due, one notification
      {kNow + 40, false, CheckOutcome::kNothingNew, 1},
      {kNow + 45, true, CheckOutcome::kNothingNew, 1},  // a re-push does not repeat it
      {kNow + 90, true, CheckOutcome::kAnnounced, 2},   // the next one at its own time
      {kNow + 100, false, CheckOutcome::kNothingNew, 2},
  };
  for (const auto& step : steps) {
    at(step.at);
    if (step.resync) {
      // Pushed after the clock has moved and before the check, so the check sees the list with its
      // new time. The rows must stay the same, as a changed due time would make a new key.
      ASSERT_EQ(sync(call("u", {row("a", kNow + 30), row("b", kNow + 30), row("c", kNow + 30),
                                row("d", kNow + 90)})),
                kDone);
    }
    EXPECT_EQ(check_reminders(app), step.outcome) << step.at - kNow;
    EXPECT_EQ(shown(), step.shown) << step.at - kNow;
  }
  std::lock_guard lock(app.notifications.mutex);
  for (const auto& notification : app.notifications.shown) {
    // The wording is fixed: it gives neither ids nor a number, so three reminders due together
    // read the same as one.
    EXPECT_EQ(notification.title, "Morvane callback reminder");
    EXPECT_EQ(notification.body, "A callback is due. Open Morvane to review your work.");
    EXPECT_EQ(notification.open_label, "Show Morvane");
  }
}

TEST_F(Reminders, NothingIsAnnouncedWhenOffStaleOrOutOfTheWindow) {
  struct Row {
    const char* name;
    bool on;
    std::uint64_t synced, due, check_at;
    CheckOutcome outcome;
  };
  // Two ages are tested apart. A push is fresh up to and including 90 s, and stale at 91. A
  // reminder is announced while it is less than 120 s overdue: 119 still counts, 120 does not,
  // although a push would accept that row. With the clock set back, the check comes 60 s before
  // the push; an unsigned subtraction would wrap to a huge age, but the list must count as fresh.
  const Row rows[] = {
      {"switched off", false, kNow, kNow, kNow, CheckOutcome::kSwitchedOff},
      {"pushed 90 s ago", true, kNow, kNow + 90, kNow + 90, CheckOutcome::kAnnounced},
      {"pushed 91 s ago", true, kNow, kNow + 91, kNow + 91, CheckOutcome::kStale},
      {"clock set back before the push", true, kNow, kNow - 60, kNow - 60,
       CheckOutcome::kAnnounced},
      {"due 119 s ago", true, kNow + 119, kNow, kNow + 119, CheckOutcome::kAnnounced},
      {"due 120 s ago", true, kNow + 120, kNow, kNow + 120, CheckOutcome::kNothingNew},
      {"due a second from now", true, kNow, kNow + 1, kNow, CheckOutcome::kNothingNew},
  };
  for (const auto& row : rows) {
    notifications(row.on);
    *state->reminders.lock() = state::ReminderState{"u", {{"a", row.due}}, {}, row.synced};
    at(row.check_at);
    // The count grows from row to row, so each case looks at the difference it makes.
    const auto before = shown();
    EXPECT_EQ(check_reminders(app), row.outcome) << row.name;
    EXPECT_EQ(shown() - before, row.outcome == CheckOutcome::kAnnounced ? 1u : 0u) << row.name;
    // The set was emptied when this case's state was written, so its size tells whether this one
    // check marked the reminder. Outcomes without a notification must leave it unmarked.
    EXPECT_EQ(state->reminders.lock()->notified.size(),
              row.outcome == CheckOutcome::kAnnounced ? 1u : 0u)
        << row.name;
  }
  // Before any push the list is as old as the epoch: never fresh.
  *state->reminders.lock() = state::ReminderState{};
  // Switched on explicitly, because a check with notifications off would answer kSwitchedOff and
  // hide the stale list.
  notifications(true);
  EXPECT_EQ(check_reminders(app), CheckOutcome::kStale);
}

TEST_F(Reminders, AFailedNotificationIsTriedAgainWhileTheReminderIsDue) {
  notifications(true);
  ASSERT_EQ(sync(call("u", {row("a", kNow)})), kDone);
  app.notifications.fail = true;
  EXPECT_EQ(check_reminders(app), CheckOutcome::kNotShown);
  // The key is recorded after the notification has succeeded, not before. Recording it first would
  // lose the reminder, since the next check would find nothing new.
  EXPECT_TRUE(state->reminders.lock()->notified.empty());
  at(kNow + 10);
  EXPECT_EQ(check_reminders(app), CheckOutcome::kNotShown);
  app.notifications.fail = false;
  // Still well inside the 120 s in which a reminder counts as due, and the push is 20 s old, so
  // the retry is limited by neither age.
  at(kNow + 20);
  EXPECT_EQ(check_reminders(app), CheckOutcome::kAnnounced);
  EXPECT_EQ(shown(), 1u);
}

// A service that took the request but answered too late has it: asking again at every check
// would show the same reminder up to twelve times. A refusal or an absent service is retried.
TEST_F(Reminders, OnlyARefusedOrUndeliveredNotificationIsTriedAgain) {
  struct Case {
    const char* name;
    platform::ErrorKind kind;
    CheckOutcome outcome;
  };
  const Case cases[] = {
      {"no answer in time", platform::ErrorKind::kTimedOut, CheckOutcome::kAnnounced},
      {"no service on the bus", platform::ErrorKind::kFailed, CheckOutcome::kNotShown},
      {"service refused it", platform::ErrorKind::kRefused, CheckOutcome::kNotShown},
      {"bus not found", platform::ErrorKind::kNotFound, CheckOutcome::kNotShown},
      {"bus denied it", platform::ErrorKind::kAccessDenied, CheckOutcome::kNotShown},
  };
  notifications(true);
  app.notifications.fail = true;
  int user = 0;
  for (const auto& entry : cases) {
    // The clock goes back for each case, since the one before left it 10 s on; push, due time and
    // first check then fall on the same second again.
    at(kNow);
    // A new identity each time starts from an empty announced set.
    ASSERT_EQ(sync(call("u" + std::to_string(++user), {row("a", kNow)})), kDone) << entry.name;
    app.notifications.fail_kind = entry.kind;
    EXPECT_EQ(check_reminders(app), entry.outcome) << entry.name;
    at(kNow + 10);
    // The second check shows how the first was recorded. After a timeout the reminder is marked
    // and there is nothing new; after the other errors it is unmarked, so the request is made and
    // fails again.
    EXPECT_EQ(check_reminders(app), entry.outcome == CheckOutcome::kAnnounced
                                        ? CheckOutcome::kNothingNew
                                        : CheckOutcome::kNotShown)
        << entry.name;
    EXPECT_EQ(state->reminders.lock()->notified.size(),
              entry.outcome == CheckOutcome::kAnnounced ? 1u : 0u)
        << entry.name;
  }
}

// The check waits for the notification service with no lock held; a push meanwhile may replace the
// list. Only what was due and is still in the list for the same user is marked.
TEST_F(Reminders, APushWhileTheNotificationIsShownLimitsWhatIsMarked) {
  notifications(true);
  ASSERT_EQ(sync(call("u", {row("a", kNow), row("b", kNow - 10), row("c", kNow), row("d", kNow)})),
            kDone);
  // Runs while the check is asking for its notification, between choosing what is due and marking
  // it. The push needs the store at that moment, so a check that kept the store locked until it
  // had marked would block it.
  app.notifications.while_showing = [&] {
    // b keeps its place, a moves to a new time, c goes, e is new and due, d is there twice.
    ASSERT_EQ(sync(call("u", {row("d", kNow), row("b", kNow - 10), row("a", kNow - 1),
                              row("e", kNow), row("d", kNow)})),
              kDone);
  };
  EXPECT_EQ(check_reminders(app), CheckOutcome::kAnnounced);
  app.notifications.while_showing = nullptr;
  // The check had chosen a, b, c and d at their old times. The old key of a and that of c no
  // longer match a row, and the new time of a and the row e were not part of the notification.
  // That leaves b and d, and d listed twice is still one key in the set.
  EXPECT_EQ(state->reminders.lock()->notified,
            (std::unordered_set<std::string>{"b:" + std::to_string(kNow - 10),
                                             "d:" + std::to_string(kNow)}));
  // What the push brought in is announced at the next check.
  at(kNow + 10);
  // Now a at its new time and e are due and unmarked, so they share a second notification.
  EXPECT_EQ(check_reminders(app), CheckOutcome::kAnnounced);
  EXPECT_EQ(shown(), 2u);

  // Another user's list in the meantime: nothing of theirs is marked.
  ASSERT_EQ(sync(call("u", {row("f", kNow + 10)})), kDone);
  app.notifications.while_showing = [&] {
    // The same id and due time, and therefore the same key, under another identity. Comparing keys
    // alone would mark it, and user v would miss a reminder that was shown for user u.
    ASSERT_EQ(sync(call("v", {row("f", kNow + 10)})), kDone);
  };
  EXPECT_EQ(check_reminders(app), CheckOutcome::kAnnounced);
  app.notifications.while_showing = nullptr;
  // The outcome is still kAnnounced, because the notification did go out; there is just nothing
  // left in the store that it may be recorded against.
  EXPECT_TRUE(state->reminders.lock()->notified.empty());
}

// Rows that share an id's start, an id's length or a due time with a reminder that was due are
// not taken for it.
TEST_F(Reminders, OnlyRowsWithTheSameKeyAreMarked) {
  notifications(true);
  // Chosen to overlap: a is the start of a-1, and a and c1 share a due time. Comparing only part
  // of the key would confuse them after the push below.
  ASSERT_EQ(sync(call("u", {row("a", kNow), row("a-1", kNow - 1), row("c1", kNow)})), kDone);
  app.notifications.while_showing = [&] {
    // a moves to a-1's time, b takes a's length and time, a-1 goes, c1 stays.
    ASSERT_EQ(sync(call("u", {row("a", kNow - 1), row("b", kNow), row("c1", kNow)})), kDone);
  };
  EXPECT_EQ(check_reminders(app), CheckOutcome::kAnnounced);
  app.notifications.while_showing = nullptr;
  // The row a at kNow - 1 joins an id and a time that were both due, but not together, and b takes
  // just the time of a. Only c1 matches in both parts.
  EXPECT_EQ(state->reminders.lock()->notified,
            std::unordered_set<std::string>{"c1:" + std::to_string(kNow)});
}

TEST_F(Reminders, TheTaskChecksEveryTenSecondsForever) {
  notifications(true);
  ASSERT_EQ(sync(call("u", {row("a", kNow + 10)})), kDone);
  start_reminder_task(app);
  // Starting the task arms a single timer of ten seconds and does no check yet, which the count of
  // zero below confirms.
  EXPECT_EQ(app.tasks.timers(), std::vector<std::chrono::milliseconds>{std::chrono::seconds(10)});
  EXPECT_EQ(shown(), 0u) << "the first check waits for the first pause";
  // The check reads the clock set here, so it has to be moved before the timer is fired. The push
  // is then 10 s old and the reminder exactly due.
  at(kNow + 10);
  EXPECT_EQ(app.tasks.fire_timers(), 1);
  EXPECT_EQ(shown(), 1u);
  // Each run arms the next one. There must be one timer again, not none, which would end the
  // checks, and not two, which would multiply them.
  EXPECT_EQ(app.tasks.timers(), std::vector<std::chrono::milliseconds>{std::chrono::seconds(10)});
  // A check that throws does not end the task.
  workspace.reset();
  app.notifications.fail = true;
  at(kNow + 20);
  EXPECT_EQ(app.tasks.fire_timers(), 1);
  EXPECT_EQ(app.tasks.timers().size(), 1u);
}

// Pushes and checks from several threads at once: the thread sanitizer build watches the locks;
// the announced set must only ever name reminders of the stored list.
TEST_F(Reminders, PushesRaceChecks) {
  notifications(true);
  std::atomic<bool> stop{false};
  // Checks without a pause, so that pushes land at many different points of a check, including
  // between choosing what is due and marking it.
  std::thread checker([&] {
    while (!stop) (void)check_reminders(app);
  });
  // Every third push belongs to v, so the identity keeps changing, and the due time of a moves
  // through five values. At i = 4, for example, u gets a at kNow - 4. Keys marked by the checker
  // therefore go out of date again and again, while every push stays within the accepted range.
  for (int i = 0; i < 300; ++i) {
    const std::string user = i % 3 == 0 ? "v" : "u";
    // An expectation that lets the test go on after a failure. Returning from here would destroy
    // the checker thread while it is still joinable, which ends the whole program.
    EXPECT_EQ(
        sync(call(user, {row("a", kNow - static_cast<std::uint64_t>(i % 5)), row("b", kNow)})),
        kDone);
  }
  // Has to come before the join, as the checker loops until it sees the flag.
  stop = true;
  checker.join();
  // Read after the join, so no check can still be marking and the rows and keys belong to one
  // final state.
  const auto store = *state->reminders.lock();
  // The set may be empty or hold some of the rows, depending on timing. What must hold in either
  // case is that no key outlives the row it was made from.
  for (const auto& key : store.notified) {
    EXPECT_TRUE(std::ranges::any_of(store.rows, [&](const auto& r) {
      return reminder_key(r) == key;
    })) << key;
  }
}

}  // namespace
}  // namespace morvane::reminders
