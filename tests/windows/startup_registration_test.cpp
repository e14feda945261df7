// The sign-in entry's rules over an in-memory registry: which hive is written, what the
// startup-apps settings' approval values mean, and which registry failures are failures.
#include "platform/common/startup_registration.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/memory_registry.hpp"

namespace morvane::platform::common {
namespace {

using test_support::MemoryRegistry;
using Op = MemoryRegistry::Op;
using Failure = RegistryFailure;
using Bytes = std::vector<std::uint8_t>;

constexpr std::string_view kName = "Morvane";
// The space in the user's folder matters: unquoted, the command line would be split after "Ann".
const std::string kProgram = R"(C:\Users\Ann Lee\AppData\Local\Morvane\Morvane.exe)";
const std::string kCommand = "\"" + kProgram + "\" --startup";

// The bytes are the command's characters without a terminating null, so the comparisons below
// expect the registry interface to take the text in that form.
RegistryValue run_value() {
  return {ValueType::kString, Bytes(kCommand.begin(), kCommand.end())};
}
RegistryValue approval(Bytes bytes) {
  return {ValueType::kBinary, std::move(bytes)};
}
const Bytes kApproved(kApprovedValue.begin(), kApprovedValue.end());
// What the startup-apps settings write when the user switches an entry off: 0x03, then the time.
const Bytes kSwitchedOff{0x03, 0, 0, 0, 0x10, 0x32, 0x5d, 0x11, 0x8a, 0x7e, 0xd9, 0x01};

// The registry is declared first because the initialiser of startup uses it; swapping the two
// would pass an object not yet constructed.
struct Fixture {
  MemoryRegistry registry;
  RegistryStartup startup{registry, std::string(kName), kProgram, {"--startup"}};
};

// The program is quoted even when its path has no space, while the arguments are appended as they
// are, one space before each. With no arguments nothing follows the closing quote.
TEST(RunCommand, QuotesTheProgramAndAppendsTheArguments) {
  struct Row {
    std::string program;
    std::vector<std::string> args;
    std::string command;
  };
  const Row rows[] = {
      {kProgram, {"--startup"}, kCommand},
      {R"(C:\Morvane\Morvane.exe)", {}, R"("C:\Morvane\Morvane.exe")"},
      {R"(C:\M\M.exe)", {"--startup", "--quiet"}, R"("C:\M\M.exe" --startup --quiet)"},
  };
  for (const auto& row : rows) EXPECT_EQ(run_command(row.program, row.args), row.command);
}

TEST(StartupRegistration, EnablesMachineWideOrWithoutAdministrativeRightsForTheUserAlone) {
  struct Row {
    bool administrator;
    Hive written, untouched;
  };
  for (const auto& row :
       {Row{true, Hive::kMachine, Hive::kUser}, Row{false, Hive::kUser, Hive::kMachine}}) {
    Fixture f;
    // Refusing changes to the machine-wide hive is how these tests play a user without
    // administrative rights; enable() then falls back to the user's hive.
    if (!row.administrator) f.registry.deny_changes(Hive::kMachine);
    ASSERT_TRUE(f.startup.enable().has_value());
    EXPECT_EQ(f.registry.get(row.written, kRunKey, kName), run_value());
    // Counts the values in the whole hive, so a stray approval value would be caught as well as a
    // second entry.
    EXPECT_EQ(f.registry.value_count(row.untouched), 0U);
    EXPECT_EQ(f.startup.is_enabled(), true);
  }
}

TEST(StartupRegistration, WritesTheApprovalValueOnlyWhereItsKeyExists) {
  Fixture without;
  ASSERT_TRUE(without.startup.enable().has_value());
  // Enabling succeeds without the key and must not create it.
  EXPECT_FALSE(without.registry.has_key(Hive::kMachine, kStartupApprovedKey));

  Fixture with;
  // With the machine-wide hive refused, the entry goes to the user's hive, and the approval value
  // is expected in that same hive.
  with.registry.deny_changes(Hive::kMachine);
  with.registry.add_key(Hive::kUser, kStartupApprovedKey);
  ASSERT_TRUE(with.startup.enable().has_value());
  EXPECT_EQ(with.registry.get(Hive::kUser, kStartupApprovedKey, kName), approval(kApproved));
}

TEST(StartupRegistration, AnEntrySwitchedOffInTheSettingsIsOffUntilEnabledAgain) {
  Fixture f;
  f.registry.deny_changes(Hive::kMachine);
  f.registry.add_key(Hive::kUser, kRunKey);
  f.registry.put(Hive::kUser, kRunKey, kName, run_value());
  f.registry.put(Hive::kUser, kStartupApprovedKey, kName, approval(kSwitchedOff));
  // The entry itself is still in place; the approval value alone turns the answer to false.
  EXPECT_EQ(f.startup.is_enabled(), false);

  ASSERT_TRUE(f.startup.enable().has_value());
  // Enabling has to overwrite the switched-off value. Writing only the entry would leave it off,
  // since the approval value would still say so.
  EXPECT_EQ(f.registry.get(Hive::kUser, kStartupApprovedKey, kName), approval(kApproved));
  EXPECT_EQ(f.startup.is_enabled(), true);
}

TEST(StartupRegistration, EnablingTwiceWritesTheSameEntryTwice) {
  Fixture f;
  f.registry.deny_changes(Hive::kMachine);
  ASSERT_TRUE(f.startup.enable().has_value());
  ASSERT_TRUE(f.startup.enable().has_value());
  EXPECT_EQ(f.registry.get(Hive::kUser, kRunKey, kName), run_value());
  // One value after two calls: the second replaced the first, and no approval value was added
  // because its key does not exist here.
  EXPECT_EQ(f.registry.value_count(Hive::kUser), 1U);
  EXPECT_EQ(f.startup.is_enabled(), true);
}

TEST(StartupRegistration, DisablingRemovesTheEntryEverywhereAndLeavesApprovalsAlone) {
  struct Row {
    std::string_view name;
    std::function<void(MemoryRegistry&)> arrange;
  };
  const Row rows[] = {
      {"nothing there, no keys", [](MemoryRegistry&) {}},
      {"keys without the value",
       [](MemoryRegistry& r) {
         r.add_key(Hive::kMachine, kRunKey);
         r.add_key(Hive::kUser, kRunKey);
       }},
      {"an entry in each hive",
       [](MemoryRegistry& r) {
         r.add_key(Hive::kMachine, kRunKey);
         r.add_key(Hive::kUser, kRunKey);
         r.put(Hive::kMachine, kRunKey, kName, run_value());
         r.put(Hive::kUser, kRunKey, kName, run_value());
       }},
      {"machine-wide hive refused, an entry for the user",
       [](MemoryRegistry& r) {
         r.add_key(Hive::kUser, kRunKey);
         r.put(Hive::kUser, kRunKey, kName, run_value());
         r.deny_changes(Hive::kMachine);
       }},
      {"machine-wide entry, user hive without keys",
       [](MemoryRegistry& r) {
         r.add_key(Hive::kMachine, kRunKey);
         r.put(Hive::kMachine, kRunKey, kName, run_value());
       }},
  };
  for (const auto& row : rows) {
    Fixture f;
    row.arrange(f.registry);
    // Each row starts with a switched-off approval value, so the check below can show that
    // disable() leaves those bytes as they were.
    f.registry.put(Hive::kUser, kStartupApprovedKey, kName, approval(kSwitchedOff));
    // The row with the machine-wide hive refused succeeds too, because there is no machine-wide
    // entry left behind. With one there the result is a failure, as a later test shows.
    EXPECT_TRUE(f.startup.disable().has_value()) << row.name;
    EXPECT_FALSE(f.registry.get(Hive::kMachine, kRunKey, kName).has_value()) << row.name;
    EXPECT_FALSE(f.registry.get(Hive::kUser, kRunKey, kName).has_value()) << row.name;
    EXPECT_EQ(f.registry.get(Hive::kUser, kStartupApprovedKey, kName), approval(kSwitchedOff))
        << row.name;
    EXPECT_EQ(f.startup.is_enabled(), false) << row.name;
  }
}

// An entry is off when any of the last eight bytes is not zero, and a value shorter than eight
// bytes leaves it on. In the 12-byte row 03 ff ff ff followed by eight zeros, the first four are
// skipped, so the entry is on; in the 8-byte row a single final 1 switches it off.
TEST(StartupRegistration, ReadsTheApprovalValueByItsLastEightBytes) {
  struct Row {
    std::string_view name;
    Bytes value;
    bool enabled;
  };
  const Row rows[] = {
      {"7 bytes, not zero", {0x03, 1, 2, 3, 4, 5, 6}, true},
      {"8 bytes, all zero", Bytes(8, 0), true},
      {"8 bytes, last one set", {0, 0, 0, 0, 0, 0, 0, 1}, false},
      {"12 bytes, approved", kApproved, true},
      {"12 bytes, switched off", kSwitchedOff, false},
      {"12 bytes, only the first four set", {0x03, 0xff, 0xff, 0xff, 0, 0, 0, 0, 0, 0, 0, 0}, true},
      {"empty", {}, true},
  };
  // The entry stays in the user's hive while the approval value moves between the hives, so a
  // value in either one has to count.
  for (const Hive approval_hive : {Hive::kMachine, Hive::kUser}) {
    for (const auto& row : rows) {
      Fixture f;
      f.registry.add_key(Hive::kUser, kRunKey);
      f.registry.put(Hive::kUser, kRunKey, kName, run_value());
      f.registry.put(approval_hive, kStartupApprovedKey, kName, approval(row.value));
      EXPECT_EQ(f.startup.is_enabled(), row.enabled) << row.name;
    }
  }
}

// Every row arranges one situation and runs one operation, which must report an error. Access
// denied is forgiven only where another way remains: enable() may turn to the user's hive, but a
// refusal there is final.
TEST(StartupRegistration, OtherRegistryFailuresAreFailures) {
  struct Row {
    std::string_view name;
    std::function<void(MemoryRegistry&)> arrange;
    std::function<bool(RegistryStartup&)> succeeds;
  };
  const auto enable = [](RegistryStartup& s) { return s.enable().has_value(); };
  const auto disable = [](RegistryStartup& s) { return s.disable().has_value(); };
  // Tests that there is an answer, not what it is: a query that cannot read the registry must
  // report an error rather than false.
  const auto query = [](RegistryStartup& s) { return s.is_enabled().has_value(); };
  const Row rows[] = {
      {"enable: machine-wide key fails",
       [](MemoryRegistry& r) { r.inject(Hive::kMachine, Op::kCreate, Failure::kFailed); }, enable},
      {"enable: machine-wide write fails",
       [](MemoryRegistry& r) { r.inject(Hive::kMachine, Op::kWrite, Failure::kFailed); }, enable},
      {"enable: user hive refused too",
       [](MemoryRegistry& r) {
         // The machine-wide refusal sends enable() on to the user's hive; with that refused as
         // well, there is nowhere left to write.
         r.deny_changes(Hive::kMachine);
         r.deny_changes(Hive::kUser);
       },
       enable},
      {"enable: user write fails",
       [](MemoryRegistry& r) {
         // Needed to reach the step under test: without it enable() would write machine-wide and
         // not meet the failing write in the user's hive.
         r.deny_changes(Hive::kMachine);
         r.inject(Hive::kUser, Op::kWrite, Failure::kFailed);
       },
       enable},
      {"enable: approval key fails to open",
       [](MemoryRegistry& r) { r.inject(Hive::kMachine, Op::kOpen, Failure::kFailed); }, enable},
      {"disable: machine-wide delete fails",
       [](MemoryRegistry& r) { r.inject(Hive::kMachine, Op::kDelete, Failure::kFailed); }, disable},
      {"disable: user hive refused",
       [](MemoryRegistry& r) { r.inject(Hive::kUser, Op::kDelete, Failure::kAccessDenied); },
       disable},
      {"query: machine-wide read fails",
       [](MemoryRegistry& r) { r.inject(Hive::kMachine, Op::kRead, Failure::kFailed); }, query},
      {"query: machine-wide read refused",
       [](MemoryRegistry& r) { r.inject(Hive::kMachine, Op::kRead, Failure::kAccessDenied); },
       query},
      {"query: approval read fails",
       [](MemoryRegistry& r) {
         // The entry is found machine-wide, yet a failed read in the user's hive still fails the
         // query, because a switched-off approval there could change the answer.
         r.add_key(Hive::kMachine, kRunKey);
         r.put(Hive::kMachine, kRunKey, kName, run_value());
         r.inject(Hive::kUser, Op::kRead, Failure::kFailed);
       },
       query},
  };
  for (const auto& row : rows) {
    Fixture f;
    // Arranged on a new fixture for each row, so an injected failure does not carry over to the
    // next.
    row.arrange(f.registry);
    EXPECT_FALSE(row.succeeds(f.startup)) << row.name;
  }
}

// An elevated enable wrote machine-wide; a later disable by the same user without administrative
// rights cannot remove it, and the query still finds it.
TEST(StartupRegistration, ADisableThatLeavesAMachineWideEntryItMayNotRemoveFails) {
  Fixture f;
  // Enabling comes before the refusal below. The other way round, the entry would land in the
  // user's hive and there would be no machine-wide one to leave behind.
  ASSERT_TRUE(f.startup.enable().has_value());
  ASSERT_TRUE(f.registry.get(Hive::kMachine, kRunKey, kName).has_value());
  // A second entry that the user may remove, so the test can tell a partial removal from none.
  f.registry.add_key(Hive::kUser, kRunKey);
  f.registry.put(Hive::kUser, kRunKey, kName, run_value());
  f.registry.deny_changes(Hive::kMachine);

  const auto disabled = f.startup.disable();
  ASSERT_FALSE(disabled.has_value());
  // The caller gets the reason, access denied, and not a general failure.
  EXPECT_EQ(disabled.error().kind, platform::ErrorKind::kAccessDenied);
  // What could go went, and the status tells the truth.
  EXPECT_FALSE(f.registry.get(Hive::kUser, kRunKey, kName).has_value());
  EXPECT_EQ(f.startup.is_enabled(), true);

  // A machine-wide hive that cannot even be read leaves the user no way to know: a failure too.
  Fixture unreadable;
  // Both are needed: the refusal blocks the delete, and the failing read prevents the check that
  // no entry is there. With the refusal alone and no entry, disable() succeeds.
  unreadable.registry.deny_changes(Hive::kMachine);
  unreadable.registry.inject(Hive::kMachine, Op::kRead, Failure::kFailed);
  EXPECT_FALSE(unreadable.startup.disable().has_value());
}

// The failure of the first hive must not end the work early: the user's entry is removed all the
// same, and the error is still reported.
TEST(StartupRegistration, AFailingMachineWideDeleteStillRemovesTheUsersEntry) {
  Fixture f;
  f.registry.add_key(Hive::kUser, kRunKey);
  f.registry.put(Hive::kUser, kRunKey, kName, run_value());
  f.registry.inject(Hive::kMachine, Op::kDelete, Failure::kFailed);
  EXPECT_FALSE(f.startup.disable().has_value());
  EXPECT_FALSE(f.registry.get(Hive::kUser, kRunKey, kName).has_value());
}

}  // namespace
}  // namespace morvane::platform::common
