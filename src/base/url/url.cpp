// Absolute URL parsing and serialisation, following the WHATWG URL Standard as browsers
// implement it, so that the program's trust decisions agree with the web view's.
//
// Domains go through the URL Standard's "domain to ASCII" (UTS #46 processing by ICU, see
// host.cpp), so an international name compares equal to its Punycode form exactly when a browser
// says they are the same host. When ICU cannot be set up, every host that needs that processing
// is refused: a URL the program cannot parse is never trusted, never loaded and never handed to
// the system, so refusing fails closed.
//
// No input that browsers accept is refused on purpose.
//
// There is never a base URL: relative references are failures. Invalid UTF-8 in the input is
// replaced by U+FFFD, as a browser does when it decodes the same bytes into a string.

#include "base/url/url.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/url/url_internal.hpp"
#include "base/utf8.hpp"

namespace morvane::url {

namespace detail {

void AppendWellFormedUtf8(std::string_view input, std::string& out) {
  constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  for (std::size_t i = 0; i < input.size();) {
    const auto sequence = base::utf8_sequence_at(input, i);
    out.append(sequence.well_formed ? input.substr(i, sequence.length) : kReplacement);
    i += sequence.length;
  }
}

}  // namespace detail

namespace {

using detail::AppendPercentEncoded;
using detail::AppendWellFormedUtf8;
using detail::AsciiLower;
using detail::IsAsciiAlpha;
using detail::IsAsciiDigit;
using detail::Refusal;

std::optional<std::uint16_t> DefaultPort(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

bool IsSpecialScheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
         scheme == "ftp" || scheme == "file";
}

bool IsC0ControlOrSpace(char c) {
  return static_cast<unsigned char>(c) <= 0x20;
}

// Strips leading and trailing C0 controls and spaces, drops every tab and newline, and makes the
// text well-formed UTF-8. Returns a slice of `input` when nothing else needs changing, and text
// held by `storage` otherwise.
std::string_view CleanInput(std::string_view input, std::string& storage) {
  while (!input.empty() && IsC0ControlOrSpace(input.front())) input.remove_prefix(1);
  while (!input.empty() && IsC0ControlOrSpace(input.back())) input.remove_suffix(1);
  const bool plain = std::ranges::none_of(input, [](char c) {
    return c == '\t' || c == '\n' || c == '\r' || static_cast<unsigned char>(c) >= 0x80;
  });
  if (plain) return input;
  std::string out;
  out.reserve(input.size());
  bool ascii = true;
  for (char c : input) {
    if (c == '\t' || c == '\n' || c == '\r') continue;
    if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
    out.push_back(c);
  }
  if (ascii) {
    storage = std::move(out);
  } else {
    storage.reserve(out.size());
    AppendWellFormedUtf8(out, storage);
  }
  return storage;
}

bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

bool IsSingleDotSegment(std::string_view s) {
  return s == "." || EqualsIgnoreAsciiCase(s, "%2e");
}

bool IsDoubleDotSegment(std::string_view s) {
  return s == ".." || EqualsIgnoreAsciiCase(s, ".%2e") || EqualsIgnoreAsciiCase(s, "%2e.") ||
         EqualsIgnoreAsciiCase(s, "%2e%2e");
}

bool IsWindowsDriveLetter(std::string_view s) {
  return s.size() == 2 && IsAsciiAlpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

constexpr int kEof = -1;

// Bytes at which a state has to look at the input one byte at a time.
enum Delimiter : std::uint8_t {
  kSlash = 1U << 0U,
  kBackslash = 1U << 1U,
  kQuestionMark = 1U << 2U,
  kHash = 1U << 3U,
  kAt = 1U << 4U,
  kHostPunctuation = 1U << 5U,  // ':' ends a host unless inside brackets, which '[' and ']' track
};

constexpr std::array<std::uint8_t, 256> MakeDelimiterTable() {
  std::array<std::uint8_t, 256> table{};
  table['/'] = kSlash;
  table['\\'] = kBackslash;
  table['?'] = kQuestionMark;
  table['#'] = kHash;
  table['@'] = kAt;
  table[':'] = table['['] = table[']'] = kHostPunctuation;
  return table;
}

constexpr std::array<std::uint8_t, 256> kDelimiterTable = MakeDelimiterTable();

enum class State : std::uint8_t {
  kSchemeStart,
  kScheme,
  kSpecialAuthoritySlashes,
  kSpecialAuthorityIgnoreSlashes,
  kPathOrAuthority,
  kAuthority,
  kHost,
  kPort,
  kFile,
  kFileSlash,
  kFileHost,
  kPathStart,
  kPath,
  kOpaquePath,
  kQuery,
  kFragment,
};

class Parser {
 public:
  explicit Parser(std::string_view input) : input_(input) {}

  std::expected<void, Refusal> Run();
  Url& url() { return url_; }

 private:
  int At(std::ptrdiff_t i) const {
    return i >= 0 && static_cast<std::size_t>(i) < input_.size()
               ? static_cast<unsigned char>(input_[static_cast<std::size_t>(i)])
               : kEof;
  }
  // Length of the run of bytes from `from` that are copied as they are: not in the percent-encode
  // `sets` and not one of the `delimiters`. Copying runs at once keeps long paths and queries
  // cheap.
  std::size_t PlainRun(std::ptrdiff_t from, std::uint8_t sets, std::uint8_t delimiters) const {
    std::size_t i = static_cast<std::size_t>(from);
    while (i < input_.size()) {
      const auto b = static_cast<unsigned char>(input_[i]);
      if ((detail::kEncodeTable[b] & sets) != 0 || (kDelimiterTable[b] & delimiters) != 0) break;
      ++i;
    }
    return i - static_cast<std::size_t>(from);
  }
  // Appends the run of plain bytes at `p` to `out` and leaves `p` on its last byte; a byte that
  // is not plain is percent-encoded with `set` on its own.
  void AppendRun(std::ptrdiff_t& p, std::uint8_t set, std::uint8_t delimiters,
                 std::string& out) const {
    const std::size_t run = PlainRun(p, set, delimiters);
    if (run == 0) {
      AppendPercentEncoded(static_cast<unsigned char>(input_[static_cast<std::size_t>(p)]),
                           static_cast<detail::EncodeSet>(set), out);
      return;
    }
    out.append(input_, static_cast<std::size_t>(p), run);
    p += static_cast<std::ptrdiff_t>(run) - 1;
  }
  bool SetHost(std::expected<std::string, Refusal> host) {
    if (!host) return false;
    url_.host = std::move(*host);
    return true;
  }
  std::uint8_t SlashDelimiters() const { return special_ ? kSlash | kBackslash : kSlash; }
  bool IsSlash(int c) const { return c == '/' || (special_ && c == '\\'); }
  bool EndsAuthority(int c) const { return c == kEof || IsSlash(c) || c == '?' || c == '#'; }
  void ShortenPath();

  std::string_view input_;
  Url url_;
  bool special_ = false;
};

void Parser::ShortenPath() {
  std::string& path = url_.path;
  if (url_.scheme == "file" && path.size() == 3 && IsAsciiAlpha(path[1]) && path[2] == ':') {
    return;
  }
  const auto slash = path.rfind('/');
  if (slash != std::string::npos) path.erase(slash);
}

std::expected<void, Refusal> Parser::Run() {
  const auto fail = [] { return std::unexpected(Refusal::kInvalid); };
  State state = State::kSchemeStart;
  std::string buffer;
  bool at_sign_seen = false;
  bool inside_brackets = false;
  bool password_token_seen = false;
  const auto end = static_cast<std::ptrdiff_t>(input_.size());
  std::ptrdiff_t p = 0;

  while (true) {
    const int c = At(p);
    const auto byte = static_cast<unsigned char>(c);
    switch (state) {
      case State::kSchemeStart:
        if (c == kEof || !IsAsciiAlpha(static_cast<char>(c))) return fail();
        buffer.push_back(AsciiLower(static_cast<char>(c)));
        state = State::kScheme;
        break;

      case State::kScheme:
        if (c != kEof && (IsAsciiAlpha(static_cast<char>(c)) ||
                          IsAsciiDigit(static_cast<char>(c)) || c == '+' || c == '-' || c == '.')) {
          buffer.push_back(AsciiLower(static_cast<char>(c)));
        } else if (c == ':') {
          url_.scheme = std::move(buffer);
          buffer.clear();
          special_ = IsSpecialScheme(url_.scheme);
          if (url_.scheme == "file") {
            state = State::kFile;
          } else if (special_) {
            state = State::kSpecialAuthoritySlashes;
          } else if (At(p + 1) == '/') {
            state = State::kPathOrAuthority;
            ++p;
          } else {
            url_.opaque_path = true;
            state = State::kOpaquePath;
          }
        } else {
          return fail();
        }
        break;

      case State::kSpecialAuthoritySlashes:
        state = State::kSpecialAuthorityIgnoreSlashes;
        if (c == '/' && At(p + 1) == '/') {
          ++p;
        } else {
          --p;
        }
        break;

      case State::kSpecialAuthorityIgnoreSlashes:
        if (c != '/' && c != '\\') {
          state = State::kAuthority;
          --p;
        }
        break;

      case State::kPathOrAuthority:
        if (c == '/') {
          state = State::kAuthority;
        } else {
          state = State::kPath;
          --p;
        }
        break;

      case State::kAuthority:
        if (c == '@') {
          if (at_sign_seen) buffer.insert(0, "%40");
          at_sign_seen = true;
          for (char b : buffer) {
            if (b == ':' && !password_token_seen) {
              password_token_seen = true;
              continue;
            }
            AppendPercentEncoded(static_cast<unsigned char>(b), detail::kUserinfoSet,
                                 password_token_seen ? url_.password : url_.username);
          }
          buffer.clear();
        } else if (EndsAuthority(c)) {
          if (at_sign_seen && buffer.empty()) return fail();
          p -= static_cast<std::ptrdiff_t>(buffer.size()) + 1;
          buffer.clear();
          state = State::kHost;
        } else {
          AppendRun(p, 0, kAt | SlashDelimiters() | kQuestionMark | kHash, buffer);
        }
        break;

      case State::kHost:
        if (c == ':' && !inside_brackets) {
          if (buffer.empty()) return fail();
          if (!SetHost(detail::ParseHost(buffer, special_))) return fail();
          buffer.clear();
          state = State::kPort;
        } else if (EndsAuthority(c)) {
          --p;
          if (special_ && buffer.empty()) return fail();
          if (!SetHost(detail::ParseHost(buffer, special_))) return fail();
          buffer.clear();
          state = State::kPathStart;
        } else {
          if (c == '[') inside_brackets = true;
          if (c == ']') inside_brackets = false;
          AppendRun(p, 0, kHostPunctuation | SlashDelimiters() | kQuestionMark | kHash, buffer);
        }
        break;

      case State::kPort:
        if (c != kEof && IsAsciiDigit(static_cast<char>(c))) {
          buffer.push_back(static_cast<char>(c));
        } else if (EndsAuthority(c)) {
          if (!buffer.empty()) {
            std::uint32_t port = 0;
            for (char d : buffer) {
              port = port * 10 + static_cast<std::uint32_t>(d - '0');
              if (port > 65535) return fail();
            }
            const auto value = static_cast<std::uint16_t>(port);
            if (DefaultPort(url_.scheme) == value) {
              url_.port.reset();
            } else {
              url_.port = value;
            }
            buffer.clear();
          }
          state = State::kPathStart;
          --p;
        } else {
          return fail();
        }
        break;

      case State::kFile:
        url_.host = std::string();
        if (c == '/' || c == '\\') {
          state = State::kFileSlash;
        } else {
          state = State::kPath;
          --p;
        }
        break;

      case State::kFileSlash:
        if (c == '/' || c == '\\') {
          state = State::kFileHost;
        } else {
          state = State::kPath;
          --p;
        }
        break;

      case State::kFileHost:
        if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
          --p;
          if (IsWindowsDriveLetter(buffer)) {
            // "file://C:/x" names a drive, not a host; the letter becomes the first segment.
            state = State::kPath;
          } else if (buffer.empty()) {
            url_.host = std::string();
            state = State::kPathStart;
          } else {
            auto host = detail::ParseHost(buffer, true);
            if (host && *host == "localhost") host->clear();
            if (!SetHost(std::move(host))) return fail();
            buffer.clear();
            state = State::kPathStart;
          }
        } else {
          buffer.push_back(static_cast<char>(byte));
        }
        break;

      case State::kPathStart:
        if (special_) {
          state = State::kPath;
          if (c != '/' && c != '\\') --p;
        } else if (c == '?') {
          url_.query.emplace();
          state = State::kQuery;
        } else if (c == '#') {
          url_.fragment.emplace();
          state = State::kFragment;
        } else if (c != kEof) {
          state = State::kPath;
          if (c != '/') --p;
        }
        break;

      case State::kPath:
        if (c == kEof || IsSlash(c) || c == '?' || c == '#') {
          const bool slash = IsSlash(c);
          if (IsDoubleDotSegment(buffer)) {
            ShortenPath();
            if (!slash) url_.path.push_back('/');
          } else if (IsSingleDotSegment(buffer)) {
            if (!slash) url_.path.push_back('/');
          } else {
            if (url_.scheme == "file" && url_.path.empty() && IsWindowsDriveLetter(buffer)) {
              buffer[1] = ':';
            }
            url_.path.push_back('/');
            url_.path.append(buffer);
          }
          buffer.clear();
          if (c == '?') {
            url_.query.emplace();
            state = State::kQuery;
          } else if (c == '#') {
            url_.fragment.emplace();
            state = State::kFragment;
          }
        } else {
          AppendRun(p, detail::kPathSet, SlashDelimiters() | kQuestionMark | kHash, buffer);
        }
        break;

      case State::kOpaquePath:
        if (c == '?') {
          url_.query.emplace();
          state = State::kQuery;
        } else if (c == '#') {
          url_.fragment.emplace();
          state = State::kFragment;
        } else if (c != kEof) {
          AppendRun(p, detail::kC0ControlSet, kQuestionMark | kHash, url_.path);
        }
        break;

      case State::kQuery:
        if (c == '#') {
          url_.fragment.emplace();
          state = State::kFragment;
        } else if (c != kEof) {
          AppendRun(p, special_ ? detail::kSpecialQuerySet : detail::kQuerySet, kHash, *url_.query);
        }
        break;

      case State::kFragment:
        if (c != kEof) AppendRun(p, detail::kFragmentSet, 0, *url_.fragment);
        break;
    }
    if (p >= end) break;
    ++p;
  }
  return {};
}

}  // namespace

bool Url::is_special() const {
  return IsSpecialScheme(scheme);
}

std::string Url::href() const {
  std::string out;
  out.reserve(scheme.size() + username.size() + password.size() + (host ? host->size() : 0) +
              path.size() + (query ? query->size() + 1 : 0) +
              (fragment ? fragment->size() + 1 : 0) + 16);
  out += scheme;
  out.push_back(':');
  if (host) {
    out += "//";
    if (!username.empty() || !password.empty()) {
      out += username;
      if (!password.empty()) {
        out.push_back(':');
        out += password;
      }
      out.push_back('@');
    }
    out += *host;
    if (port) {
      out.push_back(':');
      out += std::to_string(*port);
    }
  } else if (!opaque_path && path.starts_with("//")) {
    // Without the "/." the first empty segment would read back as an empty authority.
    out += "/.";
  }
  out += path;
  if (query) {
    out.push_back('?');
    out += *query;
  }
  if (fragment) {
    out.push_back('#');
    out += *fragment;
  }
  return out;
}

std::string Url::origin() const {
  if (scheme == "blob") {
    const auto inner = parse(path);
    if (inner && (inner->scheme == "http" || inner->scheme == "https")) return inner->origin();
    return "null";
  }
  if (!host || scheme == "file" || !is_special()) return "null";
  std::string out = scheme + "://" + *host;
  if (port) {
    out.push_back(':');
    out += std::to_string(*port);
  }
  return out;
}

std::expected<Url, ParseFailure> parse(std::string_view input) {
  std::string storage;
  Parser parser(CleanInput(input, storage));
  if (!parser.Run()) return std::unexpected(ParseFailure::kInvalid);
  return std::move(parser.url());
}

std::string percent_decode(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    if (input[i] == '%' && i + 2 < input.size() && detail::IsAsciiHexDigit(input[i + 1]) &&
        detail::IsAsciiHexDigit(input[i + 2])) {
      out.push_back(
          static_cast<char>(detail::HexValue(input[i + 1]) * 16 + detail::HexValue(input[i + 2])));
      i += 2;
    } else {
      out.push_back(input[i]);
    }
  }
  return out;
}

}  // namespace morvane::url
