// WHATWG URL parsing for absolute URLs, and origin serialisation.
//
// Every trust rule of the program compares URLs, so they are compared as a conforming browser
// parses them, never as raw text. International domain names are mapped as documented in
// url.cpp's header comment.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace morvane::base::url {

enum class ParseFailure { kInvalid };

struct Url {
  std::string scheme;    // lower case, without the trailing ':'
  std::string username;  // percent-encoded as serialised
  std::string password;  // percent-encoded as serialised
  // serialised host (IPv6 in brackets); absent when the URL has none
  std::optional<std::string> host;
  std::optional<std::uint16_t> port;  // absent when none was given or it was the scheme's default
  std::string path;                   // serialised path; for an opaque path, the opaque path text
  bool opaque_path = false;
  std::optional<std::string> query;     // without '?'; present-but-empty differs from absent
  std::optional<std::string> fragment;  // without '#'; present-but-empty differs from absent

  [[nodiscard]] std::string href() const;
  // ASCII serialisation of the origin: "scheme://host[:port]" for http(s), ws(s) and ftp,
  // the origin of the inner URL for blob:, and "null" for every opaque origin.
  [[nodiscard]] std::string origin() const;
  [[nodiscard]] bool is_special() const;
};

// Parses an absolute URL string (no base URL).
[[nodiscard]] std::expected<Url, ParseFailure> parse(std::string_view input);

// The bytes `input` stands for, every "%" followed by two hex digits decoded (the URL Standard's
// percent-decode); a "%" without them stays as it is.
[[nodiscard]] std::string percent_decode(std::string_view input);

}  // namespace morvane::base::url
