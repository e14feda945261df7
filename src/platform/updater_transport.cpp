#include "platform/updater_transport.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

namespace morvane::platform {

using Clock = std::chrono::steady_clock;

HttpExchange::HttpExchange(const HttpRequest& request, const BodySink& sink, Now now,
                           const std::atomic<bool>* stopped)
    : request_(request),
      sink_(sink),
      now_(std::move(now)),
      transport_stopped_(stopped),
      start_(now_()),
      last_byte_(start_) {}

bool HttpExchange::transport_stopped() const {
  return transport_stopped_ != nullptr && transport_stopped_->load();
}

void HttpExchange::bytes_arrived() {
  last_byte_ = now_();
}

bool HttpExchange::status(int code) {
  bytes_arrived();
  if (code >= 100 && code <= 199) return true;
  // Stored before the time check, so `outcome` still reports a 404 that arrives late as 404.
  status_ = code;
  return is_success_status(code) && !expired();
}

bool HttpExchange::body(std::span<const std::uint8_t> chunk) {
  if (stopped_ || !status_ || !is_success_status(*status_)) return false;
  // Checked before the bytes count as arrived: a chunk after too long a silence comes too late.
  if (expired()) return false;
  bytes_arrived();
  try {
    stopped_ = !sink_(chunk);
  } catch (...) {
    sink_exception_ = std::current_exception();
    stopped_ = true;
  }
  return !stopped_;
}

std::optional<Clock::time_point> HttpExchange::deadline() const {
  std::optional<Clock::time_point> earliest;
  const auto bound = [&earliest](Clock::time_point from, std::chrono::milliseconds length) {
    if (length.count() <= 0) return;
    // With a 60 s total, a 10 s idle limit and the last byte at 55 s, the candidates are 60 s and
    // 65 s, and 60 s wins.
    earliest = earliest ? std::min(*earliest, from + length) : from + length;
  };
  bound(start_, request_.total_timeout);
  bound(last_byte_, request_.idle_timeout);
  return earliest;
}

std::optional<std::chrono::milliseconds> HttpExchange::next_wait() const {
  const auto until = deadline();
  if (!until) return std::nullopt;
  // Rounded up: 0.4 ms left becomes 1 ms, whereas truncating to 0 would announce the end while
  // `expired` is still false.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*until - now_());
  return std::max(left, std::chrono::milliseconds(0));
}

bool HttpExchange::expired() {
  if (transport_stopped()) return true;
  if (!timed_out_) {
    const auto until = deadline();
    timed_out_ = until && now_() >= *until;
  }
  return timed_out_;
}

std::expected<int, Error> HttpExchange::outcome(const std::expected<void, Error>& done) {
  if (sink_exception_) std::rethrow_exception(sink_exception_);
  // Whatever arrived, a stopped transport's exchange is over unfinished.
  if (transport_stopped()) return std::unexpected(Error{"the transport was stopped"});
  if (stopped_) return std::unexpected(Error{"stopped by the receiver", ErrorKind::kRefused});
  // The backend was told to stop at the headers; how its library took that does not matter.
  if (status_ && !is_success_status(*status_)) return *status_;
  if (timed_out_ || (!done && (done.error().kind == ErrorKind::kTimedOut || expired()))) {
    return std::unexpected(Error{"no byte arrived in time", ErrorKind::kTimedOut});
  }
  if (!done) return std::unexpected(done.error());
  if (!status_) return std::unexpected(Error{"no answer"});
  return *status_;
}

std::expected<int, Error> UpdaterTransport::get(const HttpRequest& request, const BodySink& sink) {
  // Nothing is resolved or connected for either refusal.
  if (!std::string_view(request.url).starts_with("https://")) {
    return std::unexpected(Error{"only https is fetched", ErrorKind::kRefused});
  }
  if (request.accept.find_first_of("\r\n") != std::string::npos) {
    return std::unexpected(Error{"the Accept value spans lines"});
  }
  if (stopped_) return std::unexpected(Error{"the transport was stopped"});
  HttpExchange exchange(
      request, sink, [this] { return now(); }, &stopped_);
  const auto done = carry_out(request, exchange);
  return exchange.outcome(done);
}

void UpdaterTransport::stop() {
  stopped_ = true;
  interrupt();
}

}  // namespace morvane::platform
