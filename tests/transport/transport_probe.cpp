// Makes the updater's GET with the program's HTTPS transport and prints what came of it as one
// JSON line per call, for test_transport.py to judge:
//
//   transport_probe URL ACCEPT TOTAL_MS IDLE_MS [--stop-after N] [--parallel K]
//
// {"status": 200, "bytes": N, "chunks": C, "largest_chunk": L, "sha256": "..."} once an answer
// came, {"error": "timed_out", "bytes": N, ...} when the transport failed. The sink stops the
// transfer once N bytes have arrived (--stop-after); --parallel runs K calls at once on threads
// of their own, as the automatic and a manual check may.
#include <sodium.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "backends/curl/curl_transport.hpp"

namespace {

using morvane::platform::ErrorKind;

struct Options {
  morvane::platform::HttpRequest request;
  // Empty takes the whole body. Zero is not the same: it ends the transfer at the first chunk, as
  // no count is below it.
  std::optional<std::size_t> stop_after;
  unsigned parallel = 1;
};

// One call's tally. It lives in fetch, so parallel calls share none of it and need no lock.
struct Received {
  std::size_t bytes = 0;
  std::size_t chunks = 0;
  std::size_t largest_chunk = 0;
  crypto_hash_sha256_state hash{};
};

std::string_view kind_name(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::kNotFound:
      return "not_found";
    case ErrorKind::kAccessDenied:
      return "access_denied";
    case ErrorKind::kTimedOut:
      return "timed_out";
    case ErrorKind::kRefused:
      return "refused";
    case ErrorKind::kFailed:
      // Leaves the switch for the return below, which also serves a value outside the list. Having
      // no default lets a compiler that checks enum switches point out a kind added later.
      break;
  }
  return "failed";
}

// Returns the text with its quotes. Bytes from 0x20 up, other than the quote and the backslash,
// pass unchanged, so UTF-8 stays UTF-8.
std::string json_text(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string fetch(const Options& options) {
  Received received;
  crypto_hash_sha256_init(&received.hash);
  const morvane::platform::BodySink sink = [&](std::span<const std::uint8_t> chunk) {
    received.bytes += chunk.size();
    received.chunks += 1;
    received.largest_chunk = std::max(received.largest_chunk, chunk.size());
    crypto_hash_sha256_update(&received.hash, chunk.data(), chunk.size());
    // Checked after the chunk is counted and hashed, so the total can pass the limit: with 1000
    // and two chunks of 600, the first goes on and the second stops at 1200.
    return !options.stop_after || received.bytes < *options.stop_after;
  };
  morvane::backends::curl::Transport transport;
  const auto result = transport.get(options.request, sink);
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256_final(&received.hash, digest);
  // Two digits per byte and the terminator: 65 characters for the 32 bytes of a SHA-256.
  char hex[sizeof digest * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  std::string line = "{";
  if (result) {
    line += "\"status\": " + std::to_string(*result);
  } else {
    line += "\"error\": " + json_text(kind_name(result.error().kind)) +
            ", \"detail\": " + json_text(result.error().message);
  }
  // Added on success and failure alike. The digest covers just what reached the sink, so after an
  // early end it is that of the part received.
  line += ", \"bytes\": " + std::to_string(received.bytes) +
          ", \"chunks\": " + std::to_string(received.chunks) +
          ", \"largest_chunk\": " + std::to_string(received.largest_chunk) + ", \"sha256\": \"" +
          hex + "\"}";
  return line;
}

// The whole text must be the number: "250ms" is refused because parsing ends at the "m", and so is
// an empty text.
template <class T>
bool parse_number(std::string_view text, T& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc{} && end == text.data() + text.size();
}

std::optional<Options> parse(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.size() < 4) return std::nullopt;
  Options options;
  options.request.url = args[0];
  options.request.accept = args[1];
  long long total = 0;
  long long idle = 0;
  if (!parse_number(args[2], total) || !parse_number(args[3], idle)) return std::nullopt;
  options.request.total_timeout = std::chrono::milliseconds(total);
  options.request.idle_timeout = std::chrono::milliseconds(idle);
  // Options come in pairs of name and value; a name without a value is refused, and a repeated
  // option takes its last value.
  for (std::size_t i = 4; i < args.size(); i += 2) {
    if (i + 1 >= args.size()) return std::nullopt;
    std::size_t value = 0;
    if (!parse_number(args[i + 1], value)) return std::nullopt;
    if (args[i] == "--stop-after") {
      options.stop_after = value;
    } else if (args[i] == "--parallel" && value > 0) {
      options.parallel = static_cast<unsigned>(value);
    } else {
      // Reached by an unknown name and also by --parallel 0, which would run no call and print
      // nothing.
      return std::nullopt;
    }
  }
  return options;
}

}  // namespace

// Exits with 2 for bad arguments and 1 if libsodium cannot start. A failed transfer still exits
// with 0, as its line tells of the failure.
int main(int argc, char** argv) {
  const auto options = parse(argc, argv);
  if (!options) {
    std::fputs(
        "usage: transport_probe URL ACCEPT TOTAL_MS IDLE_MS "
        "[--stop-after N] [--parallel K]\n",
        stderr);
    return 2;
  }
  if (sodium_init() < 0) return 1;
  // Sized before the threads start, so each worker writes its own element and the vector never
  // reallocates under them.
  std::vector<std::string> lines(options->parallel);
  {
    // The jthreads join as this block ends, so every line is complete before the printing below
    // reads it.
    std::vector<std::jthread> workers;
    for (auto& line : lines) workers.emplace_back([&] { line = fetch(*options); });
  }
  for (const auto& line : lines) std::printf("%s\n", line.c_str());
  return 0;
}
