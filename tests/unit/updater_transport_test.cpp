// The rules every updater transport obeys, held against the fake transport, which keeps none of
// them itself: each holds only because UpdaterTransport::get decides it for every backend.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/fake_platform.hpp"

namespace morvane::platform {
namespace {

using std::chrono::milliseconds;
using test_support::FakeUpdater;

constexpr std::string_view kUrl = "https://workspace.morvane.test/desktop-updates/pilot.json";

// The tests count bytes and ignore their values, so one repeated letter will do. The parentheses
// ask for count copies of it; braces would ask for a list of two elements instead.
std::vector<std::uint8_t> bytes(std::size_t count) {
  return std::vector<std::uint8_t>(count, 'x');
}

TEST(UpdaterTransportRules, HoldForABackendThatKeepsNone) {
  struct Row {
    const char* name;
    HttpRequest request;
    // In order: a status or an error, the body, the bytes in a chunk, and the silence before each
    // chunk.
    FakeUpdater::Answer answer;
    std::optional<std::size_t> stop_after;  // bytes, then the receiver stops
    // The status code on success, otherwise the kind of error. The error's message is printed when
    // a check fails but is not compared.
    std::expected<int, ErrorKind> outcome;
    std::size_t received;         // bytes the receiver was handed
    bool reaches_backend = true;  // the request was carried out at all
  };
  const std::string url(kUrl);
  // With 600 ms before each 1000-byte chunk, chunks arrive at 600, 1200 and 1800 ms; the fourth
  // would come at 2400, past the whole bound of 2000, so 3000 bytes are received. The idle bound
  // starts again with each chunk: twenty silences of 900 ms add up to 18 seconds and still keep
  // within a bound of 1000 ms.
  const Row rows[] = {
      {"a 2xx body arrives whole", {url, "application/json"}, {200, bytes(10000)}, {}, 200, 10000},
      {"204 is a status with no body", {url, "application/json"}, {204}, {}, 204, 0},
      {"a 500's body is never handed over",
       {url, "application/json"},
       {500, bytes(100)},
       {},
       500,
       0},
      {"a 302 is a status, its body unread",
       {url, "application/json"},
       {302, bytes(100)},
       {},
       302,
       0},
      {"plain http is refused before anything is sent",
       {"http://workspace.morvane.test/desktop-updates/pilot.json", "application/json"},
       {200, bytes(100)},
       {},
       std::unexpected(ErrorKind::kRefused),
       0,
       false},
      {"an Accept value of two lines is never sent",
       {url, "application/json\r\nX-Injected: 1"},
       {200, bytes(100)},
       {},
       std::unexpected(ErrorKind::kFailed),
       0,
       false},
      {"a receiver that stops ends the transfer as refused",
       {url, "application/json"},
       {200, bytes(10000), 1000},
       1000,
       std::unexpected(ErrorKind::kRefused),
       1000},
      {"a silence past the idle bound times out",
       {url, "*/*", {}, milliseconds(1000)},
       {200, bytes(3000), 1000, milliseconds(1500)},
       {},
       std::unexpected(ErrorKind::kTimedOut),
       0},
      {"silences within the idle bound complete however long the whole",
       {url, "*/*", {}, milliseconds(1000)},
       {200, bytes(20000), 1000, milliseconds(900)},
       {},
       200,
       20000},
      {"the whole bound ends a trickle",
       {url, "*/*", milliseconds(2000), {}},
       {200, bytes(10000), 1000, milliseconds(600)},
       {},
       std::unexpected(ErrorKind::kTimedOut),
       3000},
      {"a failed exchange is its failure",
       {url, "*/*"},
       {std::unexpected(Error{"broken", ErrorKind::kFailed}), bytes(100)},
       {},
       std::unexpected(ErrorKind::kFailed),
       0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh fake for each row, so that requests_made holds this row's request and no earlier
    // one.
    FakeUpdater transport;
    transport.answer(row.request.url, row.answer);
    std::size_t received = 0;
    const auto result = transport.get(row.request, [&](std::span<const std::uint8_t> chunk) {
      received += chunk.size();
      // The chunk is counted before the verdict, so the one that reaches stop_after is in the
      // total: with chunks of 1000 and a limit of 1000, the first call already returns false.
      return !row.stop_after || received < *row.stop_after;
    });
    if (row.outcome) {
      // An ASSERT leaves the whole test, which keeps the next line from dereferencing a result
      // that holds an error. The text after << is evaluated only on failure, when there is an
      // error to read.
      ASSERT_TRUE(result.has_value()) << result.error().message;
      EXPECT_EQ(*result, *row.outcome);
    } else {
      ASSERT_FALSE(result.has_value()) << *result;
      EXPECT_EQ(result.error().kind, row.outcome.error()) << result.error().message;
    }
    // Checked for failed transfers too: bytes handed over before a timeout or a stop stay counted.
    EXPECT_EQ(received, row.received);
    EXPECT_EQ(transport.requests_made().size(), row.reaches_backend ? 1U : 0U);
  }
}

// Nothing may unwind through a backend's library: the receiver's exception reaches the caller
// once the backend has returned, and no chunk reaches the receiver after it.
TEST(UpdaterTransportRules, AReceiversExceptionReachesTheCallerAfterTheBackendReturns) {
  FakeUpdater transport;
  // Three chunks are on offer, so a report passed on after the throw would show as a second call.
  transport.answer(std::string(kUrl), {200, bytes(3000), 1000});
  int calls = 0;
  EXPECT_THROW((void)transport.get({std::string(kUrl), "*/*"},
                                   [&](std::span<const std::uint8_t>) -> bool {
                                     ++calls;
                                     throw std::runtime_error("receiver broke");
                                   }),
               std::runtime_error);
  EXPECT_EQ(calls, 1);
}

// The end of the program: a transfer in flight stops at the backend's next report, its receiver
// called no more, and nothing is sent afterwards.
TEST(UpdaterTransportRules, AStoppedTransportEndsTheTransferAndSendsNothingMore) {
  FakeUpdater transport;
  transport.answer(std::string(kUrl), {200, bytes(10000), 1000});
  // handed is the number of bytes already passed on, so the stop falls between the third chunk and
  // the fourth.
  transport.before_chunk = [&](const HttpRequest&, std::size_t handed) {
    if (handed == 3000) transport.stop();
  };
  std::size_t received = 0;
  const auto stopped = transport.get({std::string(kUrl), "*/*"}, [&](auto chunk) {
    received += chunk.size();
    return true;
  });
  ASSERT_FALSE(stopped.has_value()) << *stopped;
  // A receiver that returns false ends in kRefused instead, so a caller can tell the two endings
  // apart.
  EXPECT_EQ(stopped.error().kind, ErrorKind::kFailed);
  EXPECT_EQ(received, 3000U);

  // With the hook gone, stop is not called again: the second get has to fail because the first
  // stop lasts.
  transport.before_chunk = nullptr;
  // Adds to the same total, so a single byte from this request would push it above 3000.
  const auto later = transport.get({std::string(kUrl), "*/*"}, [&](auto chunk) {
    received += chunk.size();
    return true;
  });
  ASSERT_FALSE(later.has_value());
  EXPECT_EQ(later.error().kind, ErrorKind::kFailed);
  EXPECT_EQ(received, 3000U);
  EXPECT_EQ(transport.requests_made().size(), 1U) << "a request was made after the stop";
}

}  // namespace
}  // namespace morvane::platform
