// The cost of the workspace page's reminder push and of the reminder task's check, each with a
// full list of 64 rows. The push goes through the real dispatch (frame check, capabilities,
// strict JSON, argument binding, caller test, validation, store) of an application that went
// through the program's start-up, on the in-memory fake platform: no web view and no bus, so
// what is measured is the program's own work on the thread that delivers calls. The check runs
// without the executor's timer. Run: build/<preset>/bench/reminders_bench

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "app/config.hpp"
#include "app/lifecycle.hpp"
#include "base/json_strict.hpp"
#include "controls/commands.hpp"
#include "controls/reminder_commands.hpp"
#include "reminders/sync.hpp"
#include "reminders/task.hpp"
#include "state/desktop_state.hpp"
#include "support/fake_platform.hpp"
#include "support/temp_dir.hpp"

namespace {

using morvane::reminders::CheckOutcome;

constexpr std::uint64_t kNow = 1'800'000'000;
constexpr std::size_t kRows = morvane::reminders::kMaxRows;
constexpr std::string_view kPageUrl = "https://workspace.morvane.test/calls";

// The program after start-up, with the workspace window open and the clock standing still.
struct Desktop {
  Desktop() {
    app.path_service.dir = dir.path() / "app.morvane.desktop";
    // No background task: the benchmark runs each check itself.
    if (morvane::app::run_desktop(app, {}) != 0) throw std::runtime_error("start-up failed");
    state = app.state<morvane::state::DesktopState>();
    workspace = app.add_window("workspace", std::string(kPageUrl));
    app.time.set(std::chrono::system_clock::time_point(std::chrono::seconds(kNow)));
    state->preferences.lock()->notifications = true;
  }

  morvane::test_support::TempDir dir;
  morvane::test_support::FakeApp app;
  std::shared_ptr<morvane::state::DesktopState> state;
  std::shared_ptr<morvane::test_support::FakeWindow> workspace;
};

// An id or identity of exactly `bytes` bytes, told apart by its number.
std::string text_of(std::string_view stem, std::size_t number, std::size_t bytes) {
  std::string text = std::string(stem) + std::to_string(number);
  text.insert(stem.size(), bytes - text.size(), '0');
  return text;
}

// The page's arguments: `rows` rows (64 unless said), each of `id_bytes`-byte ids, due one minute
// apart.
std::string push_args(std::size_t id_bytes, std::size_t rows = kRows) {
  std::string args = R"({"identity":")" + text_of("agent-", 4711, id_bytes) + R"(","rows":[)";
  for (std::size_t i = 0; i < rows; ++i) {
    if (i > 0) args += ',';
    args += R"({"id":")" + text_of("cb-", i, id_bytes) + R"(","due":)" +
            std::to_string(kNow + 60 * i) + "}";
  }
  return args + "]}";
}

// A push through the dispatch; `rows` over the limit is refused ("Invalid reminder data"), and
// the list stored before stays.
void BM_SyncReminders(benchmark::State& run, std::size_t id_bytes, std::size_t rows) {
  Desktop desktop;
  const std::string args = push_args(id_bytes, rows);
  const bool refused = rows > kRows;
  const auto& capabilities = morvane::app::capabilities();
  const auto caller = desktop.app.caller_in("workspace");
  bool accepted = true;
  for (auto _ : run) {
    morvane::platform::Reply reply;
    morvane::controls::handle_command(
        desktop.app, capabilities,
        {"sync_reminders", args, caller,
         [&reply](morvane::platform::Reply answer) { reply = std::move(answer); }});
    // The push is read and stored on a worker; the fake pool runs it here, on this thread.
    desktop.app.tasks.run_all();
    accepted = accepted && (refused ? !reply && reply.error() == "Invalid reminder data"
                                    : reply && *reply == "null");
    benchmark::DoNotOptimize(reply);
  }
  if (!accepted) run.SkipWithError("a push was answered otherwise than expected");
  if (desktop.state->reminders.lock()->rows.size() != (refused ? 0 : kRows)) {
    run.SkipWithError("list not stored");
  }
  run.counters["argument_bytes"] = static_cast<double>(args.size());
}

// The part of a push that is reading its JSON text: the push's own reader, straight from the
// text; for comparison, the strict reader building a JSON document (how the push was read
// before), and the JSON library's own reader, which allows repeated members, on the same text.
void BM_ReadArguments(benchmark::State& run, std::size_t id_bytes) {
  const std::string args = push_args(id_bytes);
  for (auto _ : run) {
    auto push = morvane::controls::ReminderPush::read_text(args);
    benchmark::DoNotOptimize(push);
  }
}

void BM_ReadArgumentsAsDocument(benchmark::State& run, std::size_t id_bytes) {
  const std::string args = push_args(id_bytes);
  for (auto _ : run) {
    auto parsed = morvane::base::parse_strict_json(args);
    benchmark::DoNotOptimize(parsed);
  }
}

void BM_ReadArgumentsLibraryAlone(benchmark::State& run, std::size_t id_bytes) {
  const std::string args = push_args(id_bytes);
  for (auto _ : run) {
    auto parsed = nlohmann::json::parse(args, nullptr, /*allow_exceptions=*/false);
    benchmark::DoNotOptimize(parsed);
  }
}

// 64 stored rows, due `due_from` seconds from now and one second apart.
void store_rows(Desktop& desktop, std::int64_t due_from) {
  auto store = desktop.state->reminders.lock();
  store->identity = "agent-4711";
  store->synced_at = kNow;
  for (std::size_t i = 0; i < kRows; ++i) {
    store->rows.push_back(
        {text_of("cb-", i, 20),
         static_cast<std::uint64_t>(static_cast<std::int64_t>(kNow) + due_from) + i});
  }
}

void expect(benchmark::State& run, bool all_as_expected) {
  if (!all_as_expected) run.SkipWithError("a check ended otherwise than expected");
}

// The usual check: a fresh list, nothing due yet.
void BM_CheckNothingDue(benchmark::State& run) {
  Desktop desktop;
  store_rows(desktop, 600);
  bool as_expected = true;
  for (auto _ : run) {
    as_expected = as_expected &&
                  morvane::reminders::check_reminders(desktop.app) == CheckOutcome::kNothingNew;
  }
  expect(run, as_expected);
}

// The most work a check can do without announcing: all 64 due, all announced already.
void BM_CheckAllDueAlreadyAnnounced(benchmark::State& run) {
  Desktop desktop;
  store_rows(desktop, -100);
  {
    auto store = desktop.state->reminders.lock();
    for (const auto& row : store->rows)
      store->notified.insert(morvane::reminders::reminder_key(row));
  }
  bool as_expected = true;
  for (auto _ : run) {
    as_expected = as_expected &&
                  morvane::reminders::check_reminders(desktop.app) == CheckOutcome::kNothingNew;
  }
  expect(run, as_expected);
}

// All 64 newly due: one notification, 64 keys marked. Each round first forgets the marks and the
// fake notifier's record of what it showed, both inside the timed loop.
void BM_CheckAnnouncingAllDue(benchmark::State& run) {
  Desktop desktop;
  store_rows(desktop, -100);
  bool as_expected = true;
  for (auto _ : run) {
    desktop.state->reminders.lock()->notified.clear();
    {
      std::lock_guard lock(desktop.app.notifications.mutex);
      desktop.app.notifications.shown.clear();
    }
    as_expected =
        as_expected && morvane::reminders::check_reminders(desktop.app) == CheckOutcome::kAnnounced;
  }
  expect(run, as_expected && desktop.state->reminders.lock()->notified.size() == kRows);
}

// Short ids as a workspace might use them, and the longest the program takes (80 bytes, with an
// 80-byte identity): 2.5 and 6.8 KiB of arguments.
// The refusals: 1,000 rows of short ids (38 KiB), and the most rows of the longest ids that fit
// the bridge's 64 KiB (611 rows).
BENCHMARK_CAPTURE(BM_SyncReminders, short_ids, 12, kRows)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SyncReminders, longest_ids, 80, kRows)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SyncReminders, refused_1000_short_ids, 12, 1000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SyncReminders, refused_611_longest_ids, 80, 611)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ReadArguments, short_ids, 12)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ReadArguments, longest_ids, 80)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ReadArgumentsAsDocument, short_ids, 12)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ReadArgumentsAsDocument, longest_ids, 80)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ReadArgumentsLibraryAlone, short_ids, 12)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ReadArgumentsLibraryAlone, longest_ids, 80)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CheckNothingDue)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CheckAllDueAlreadyAnnounced)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CheckAnnouncingAllDue)->Unit(benchmark::kMicrosecond);

}  // namespace
