// The updater's transport. Its rules (https only, a one-line Accept value, a body read only for a
// 2xx status, the two time bounds, a receiver that may stop the transfer) are decided here, once,
// in the non-virtual `get`; a backend only moves bytes and reports them to an `HttpExchange`,
// which tells it when to stop. So every transport, and the tests' fake, obeys the same rules.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "platform/error.hpp"

namespace morvane::platform {

// One GET made by the updater.
struct HttpRequest {
  std::string url;     // https only; any other scheme is refused before a connection is made
  std::string accept;  // the Accept header; one line
  // Bounds the whole exchange, from connecting to the last byte. Zero: no such bound.
  std::chrono::milliseconds total_timeout{0};
  // Fails the exchange when no byte arrives for this long, however long it takes as a whole, so
  // a large download on a slow but live connection completes. Zero: no such bound.
  std::chrono::milliseconds idle_timeout{0};
};

// Receives a 2xx answer's body chunk by chunk as it arrives. Returning false stops the transfer,
// which then fails with kRefused.
using BodySink = std::function<bool(std::span<const std::uint8_t> chunk)>;

// Only such an answer's body is read.
[[nodiscard]] constexpr bool is_success_status(int status) {
  return status >= 200 && status <= 299;
}

// What a backend reports while it carries out one exchange, and what it is told back. A backend
// stops as soon as a report answers false, and stops waiting once `expired` is true.
class HttpExchange {
 public:
  using Now = std::function<std::chrono::steady_clock::time_point()>;
  // `stopped`, when given, ends the exchange once it is true, as its transport's stop() does.
  HttpExchange(const HttpRequest& request, const BodySink& sink, Now now,
               const std::atomic<bool>* stopped = nullptr);

  // Some bytes of the peer arrived (its part of connecting counts): the idle bound counts anew.
  void bytes_arrived();
  // An answer's headers have ended. True: read its body. An interim 1xx answer is passed over
  // (the real one follows); any status but 2xx is the whole answer and its body stays unread.
  [[nodiscard]] bool status(int code);
  // A chunk of the body. False: stop the transfer (the receiver stopped, a bound has passed, or
  // no 2xx status came first).
  [[nodiscard]] bool body(std::span<const std::uint8_t> chunk);
  // The longest the backend may wait for the next byte from now; nullopt when nothing bounds it.
  // Once it is zero, `expired` is true.
  [[nodiscard]] std::optional<std::chrono::milliseconds> next_wait() const;
  // True once either bound has passed, and the exchange then ends as timed out; true too once
  // the transport is stopped, and the exchange then ends as stopped.
  [[nodiscard]] bool expired();

  // What `get` answers once the backend has returned `done`.
  [[nodiscard]] std::expected<int, Error> outcome(const std::expected<void, Error>& done);

 private:
  [[nodiscard]] std::optional<std::chrono::steady_clock::time_point> deadline() const;
  [[nodiscard]] bool transport_stopped() const;

  const HttpRequest& request_;
  const BodySink& sink_;
  Now now_;
  const std::atomic<bool>* transport_stopped_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_byte_;
  std::optional<int> status_;
  bool stopped_ = false;  // by the receiver
  bool timed_out_ = false;
  // Nothing may unwind through the backend's library: it is thrown again once that has returned.
  std::exception_ptr sink_exception_;
};

// The updater's transport: HTTPS only, the system trust store, certificate checks on, no
// redirect followed (a 3xx is a status like any other), nothing cached, no progress reported.
class UpdaterTransport {
 public:
  virtual ~UpdaterTransport() = default;
  // The answer's status once the exchange has ended. Only a 2xx body is read and handed to
  // `sink`; the body of any other status is left unread. A broken transfer, a failed certificate
  // check or a time-out is an error (kTimedOut for the time-outs), never a status; a URL that is
  // not https is kRefused, and neither it nor an Accept value of more than one line is sent.
  // Threads: worker threads only: it blocks for the whole exchange, which must never stall the
  // event loop.
  [[nodiscard]] std::expected<int, Error> get(const HttpRequest& request, const BodySink& sink);

  // Ends the transport for good, for the end of the program: an exchange in flight stops at the
  // backend's next report or wait (libcurl asks about once a second; WinHTTP's blocking call is
  // ended by closing its handle) and fails, its receiver called no more; every later get() fails
  // before anything is sent. Threads: any; returns at once, never waits for the exchange.
  void stop();

 protected:
  // The backend's part: one GET of `request` (an https URL, a one-line Accept value), each step
  // reported to `exchange`, ending as soon as a report says so or `exchange.expired()`. Success
  // when the exchange ran to its end or was stopped by a report; otherwise the failure, with
  // kRefused for a connection the peer refused and kTimedOut for the library's own time-outs.
  [[nodiscard]] virtual std::expected<void, Error> carry_out(const HttpRequest& request,
                                                             HttpExchange& exchange) = 0;
  // The clock the two bounds count on; a test's transport turns its own.
  [[nodiscard]] virtual std::chrono::steady_clock::time_point now() const {
    return std::chrono::steady_clock::now();
  }
  // Wakes an exchange whose library waits without reporting anything (a blocking read), so that
  // it sees the stop; a backend whose library reports while it waits needs none. Threads: any.
  virtual void interrupt() {}

 private:
  std::atomic<bool> stopped_{false};
};

}  // namespace morvane::platform
