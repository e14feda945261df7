// The WinHTTP transport against the local HTTPS server that https_server.py runs around this
// test: it names the server's port, a port where nothing listens, and its throwaway authority,
// which the test adds to the Wine prefix's trusted roots.
#include <windows.h>
// After windows.h.
#include <gtest/gtest.h>
#include <winhttp.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "backends/win32/winhttp_transport.hpp"
#include "win32/trusted_authority.hpp"

namespace morvane::backends::win32 {
namespace {

using platform::ErrorKind;
using platform::HttpRequest;

// getenv gives null for an unset variable, from which no string may be built; unset and empty
// therefore look the same to callers.
std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

class Transport : public ::testing::Test {
 protected:
  // The skip comes before the authority is added, so a run without the server leaves the trusted
  // roots untouched. Both the skip and a failed assertion here keep the test body from running.
  void SetUp() override {
    port_ = environment("MORVANE_TEST_HTTPS_PORT");
    closed_port_ = environment("MORVANE_TEST_CLOSED_PORT");
    if (port_.empty()) GTEST_SKIP() << "run by https_server.py, which starts the server";
    ASSERT_TRUE(trust_authority(environment("MORVANE_TEST_CA")));
  }
  [[nodiscard]] std::string url(std::string_view path) const {
    return "https://localhost:" + port_ + std::string(path);
  }
  std::string port_;
  std::string closed_port_;
  WinHttpTransport transport_;
};

// Gathers the chunks of one body in order. The sink holds a pointer to this object, which must
// therefore stay in place until the transfer ends; returning true asks for the next chunk.
struct Received {
  std::string body;
  platform::BodySink sink() {
    return [this](std::span<const std::uint8_t> chunk) {
      body.append(chunk.begin(), chunk.end());
      return true;
    };
  }
};

TEST_F(Transport, ReadsASuccessfulAnswersBodyAndSendsTheAcceptHeader) {
  Received received;
  const auto status =
      transport_.get({url("/echo-accept"), "application/json", {}, {}}, received.sink());
  ASSERT_TRUE(status.has_value()) << status.error().message;
  EXPECT_EQ(*status, 200);
  EXPECT_EQ(received.body, "accept=application/json");

  Received large;
  const auto big = transport_.get({url("/large"), "*/*", {}, {}}, large.sink());
  ASSERT_TRUE(big.has_value()) << big.error().message;
  // The exact length shows that no chunk was lost or delivered twice on the way.
  ASSERT_EQ(large.body.size(), 300'000U);
  EXPECT_EQ(large.body.substr(0, 10), "0123456789");
}

// A redirect comes back as its own 302, and the receiver gets nothing for any of these statuses,
// so an error page cannot be taken for content.
TEST_F(Transport, OtherStatusesComeBackUnreadAndNoRedirectIsFollowed) {
  for (const auto& [path, expected] :
       {std::pair{"/missing", 404}, std::pair{"/moved", 302}, std::pair{"/broken", 500}}) {
    Received received;
    const auto status = transport_.get({url(path), "*/*", {}, {}}, received.sink());
    ASSERT_TRUE(status.has_value()) << path << ": " << status.error().message;
    EXPECT_EQ(*status, expected) << path;
    EXPECT_EQ(received.body, "") << path;
  }
}

// The server would answer this path with success, so the error can only come from the receiver
// returning false.
TEST_F(Transport, AReceiverThatStopsEndsTheTransfer) {
  const auto status = transport_.get({url("/large"), "*/*", {}, {}},
                                     [](std::span<const std::uint8_t>) { return false; });
  ASSERT_FALSE(status.has_value());
  EXPECT_EQ(status.error().kind, ErrorKind::kRefused);
}

TEST_F(Transport, RefusesPlainHttpBeforeConnecting) {
  Received received;
  // The port is the live server's, so the scheme is what makes this address unacceptable.
  const auto status = transport_.get({"http://localhost:" + port_ + "/echo-accept", "*/*", {}, {}},
                                     received.sink());
  ASSERT_FALSE(status.has_value());
  EXPECT_EQ(status.error().kind, ErrorKind::kRefused);
}

TEST_F(Transport, ARefusedConnectionAndASilentServerAreErrors) {
  Received received;
  // The fourth field is the time limit. Five seconds bound the wait, yet the expected kind is a
  // refusal and not a timeout.
  const auto refused = transport_.get(
      {"https://localhost:" + closed_port_ + "/", "*/*", {}, std::chrono::seconds(5)},
      received.sink());
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind, ErrorKind::kRefused) << refused.error().message;

  // The one-second limit keeps the test short; running out of time must be told apart from a
  // refused connection.
  const auto silent =
      transport_.get({url("/silent"), "*/*", {}, std::chrono::seconds(1)}, received.sink());
  ASSERT_FALSE(silent.has_value());
  EXPECT_EQ(silent.error().kind, ErrorKind::kTimedOut) << silent.error().message;
}

// The end of the program: a transfer in flight ends once the transport is stopped, long before
// the server would have sent the rest, and nothing more is sent. (Closing the request's handle
// also ends a call that waits on a server saying nothing at all on Windows; Wine's WinHTTP does
// not, so that is not held here.)
TEST_F(Transport, AStopEndsATransferInFlight) {
  auto done = std::make_shared<std::promise<std::expected<int, platform::Error>>>();
  auto answered = done->get_future();
  auto received = std::make_shared<std::atomic<std::size_t>>(0);
  std::thread exchange([this, done, received] {
    done->set_value(transport_.get({url("/trickle"), "*/*"}, [received](auto chunk) {
      *received += chunk.size();
      return true;
    }));
  });
  // Well into the transfer.
  while (received->load() < 3 &&
         answered.wait_for(std::chrono::milliseconds(10)) == std::future_status::timeout) {
  }
  transport_.stop();
  const auto at_stop = received->load();
  const bool ended = answered.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  // Should it not have ended, the server lets it go in the end.
  exchange.join();
  ASSERT_TRUE(ended) << "the transfer went on after the stop";
  EXPECT_FALSE(answered.get().has_value());
  EXPECT_LE(received->load(), at_stop + 1) << "the receiver was called after the stop";

  Received later;
  EXPECT_FALSE(transport_.get({url("/echo-accept"), "*/*"}, later.sink()).has_value());
  EXPECT_TRUE(later.body.empty());
}

// SetUp adds one authority only, and this port's certificate comes from another. The empty body
// shows that nothing was delivered before the check failed.
TEST_F(Transport, ACertificateFromAnotherAuthorityIsRefused) {
  const std::string untrusted_port = environment("MORVANE_TEST_UNTRUSTED_PORT");
  Received received;
  const auto status = transport_.get(
      {"https://localhost:" + untrusted_port + "/echo-accept", "*/*", {}, {}}, received.sink());
  ASSERT_FALSE(status.has_value());
  EXPECT_EQ(received.body, "");
}

}  // namespace
}  // namespace morvane::backends::win32

namespace morvane::backends::win32 {
namespace {

// Wine, like Windows 10 and 11, knows the automatic proxy mode and the revocation check; a
// system before Windows 8.1 gets the machine's setting instead.
TEST(TransportSession, FindsTheProxyAsTheUsersSettingsSayAndChecksRevocation) {
  EXPECT_EQ(WinHttpTransport::proxy_mode(), ProxyMode::kAutomatic);
  EXPECT_EQ(WinHttpTransport::checks_revocation(), true);
}

}  // namespace
}  // namespace morvane::backends::win32

namespace morvane::backends::win32 {
namespace {

TEST(TransportSession, OnlyAnUnknownRevocationIsTriedAgainWithoutTheCheck) {
  struct Row {
    const char* name;
    DWORD error;
    std::optional<std::uint32_t> flags;
    bool again;
  };
  const Row rows[] = {
      {"revocation server offline", ERROR_WINHTTP_SECURE_CERT_REV_FAILED, std::nullopt, true},
      {"secure failure, revocation unknown", ERROR_WINHTTP_SECURE_FAILURE,
       WINHTTP_CALLBACK_STATUS_FLAG_CERT_REV_FAILED, true},
      {"secure failure, no flags (Wine)", ERROR_WINHTTP_SECURE_CHANNEL_ERROR, std::nullopt, true},
      {"revoked", ERROR_WINHTTP_SECURE_FAILURE, WINHTTP_CALLBACK_STATUS_FLAG_CERT_REVOKED, false},
      {"revoked error", ERROR_WINHTTP_SECURE_CERT_REVOKED, std::nullopt, false},
      {"unknown revocation and an untrusted authority", ERROR_WINHTTP_SECURE_FAILURE,
       WINHTTP_CALLBACK_STATUS_FLAG_CERT_REV_FAILED | WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA,
       false},
      {"wrong name", ERROR_WINHTTP_SECURE_FAILURE, WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID,
       false},
      {"untrusted authority error", ERROR_WINHTTP_SECURE_INVALID_CA, std::nullopt, false},
      {"time-out", ERROR_WINHTTP_TIMEOUT, std::nullopt, false},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(revocation_unknown_only(row.error, row.flags), row.again) << row.name;
  }
}

}  // namespace
}  // namespace morvane::backends::win32
