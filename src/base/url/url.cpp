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

namespace morvane::base::url {

namespace detail {

// Each step moves past one sequence, at least one byte long, so the loop ends on malformed text
// too. The bytes 61 E2 82 62 give "a", one U+FFFD for the cut-off pair E2 82, then "b".
void append_well_formed_utf8(std::string_view input, std::string& out) {
  constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  for (std::size_t i = 0; i < input.size();) {
    const auto sequence = base::utf8_sequence_at(input, i);
    out.append(sequence.well_formed ? input.substr(i, sequence.length) : kReplacement);
    i += sequence.length;
  }
}

}  // namespace detail

namespace {

using detail::append_percent_encoded;
using detail::append_well_formed_utf8;
using detail::ascii_lower;
using detail::is_ascii_alpha;
using detail::is_ascii_digit;
using detail::Refusal;

// Schemes outside this list, "file" among them, give an empty optional. That compares unequal to a
// port number, so their ports are never dropped as defaults.
std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

// The answer steers the whole parse: whether '\' counts as '/', how the host is parsed, which
// query bytes are encoded, and whether an empty path becomes "/".
bool is_special_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
         scheme == "ftp" || scheme == "file";
}

// The cast matters where char is signed: without it, bytes from 0x80 up would be negative, pass
// the test, and be trimmed off the ends.
bool is_c0_control_or_space(char c) {
  return static_cast<unsigned char>(c) <= 0x20;
}

// Strips leading and trailing C0 controls and spaces, drops every tab and newline, and makes the
// text well-formed UTF-8. Returns a slice of `input` when nothing else needs changing, and text
// held by `storage` otherwise.
std::string_view clean_input(std::string_view input, std::string& storage) {
  while (!input.empty() && is_c0_control_or_space(input.front())) input.remove_prefix(1);
  while (!input.empty() && is_c0_control_or_space(input.back())) input.remove_suffix(1);
  // Nothing to drop and nothing to decode means the trimmed slice can be used without a copy.
  const bool plain = std::ranges::none_of(input, [](char c) {
    return c == '\t' || c == '\n' || c == '\r' || static_cast<unsigned char>(c) >= 0x80;
  });
  if (plain) return input;
  std::string out;
  out.reserve(input.size());
  bool ascii = true;
  // Tabs and newlines go first, so the UTF-8 pass sees the text already joined up. The flag notes
  // whether that pass is needed at all.
  for (char c : input) {
    if (c == '\t' || c == '\n' || c == '\r') continue;
    if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
    out.push_back(c);
  }
  if (ascii) {
    storage = std::move(out);
  } else {
    storage.reserve(out.size());
    // This appends, so the caller has to hand in an empty `storage`.
    append_well_formed_utf8(out, storage);
  }
  return storage;
}

// Folds A-Z only, independent of locale, which is enough for the hex digits of "%2e" and "%2E".
bool equals_ignore_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

// The encoded dot counts as well, since '%' is not in the path set and "%2e" reaches the segment
// buffer unchanged.
bool is_single_dot_segment(std::string_view s) {
  return s == "." || equals_ignore_ascii_case(s, "%2e");
}

bool is_double_dot_segment(std::string_view s) {
  return s == ".." || equals_ignore_ascii_case(s, ".%2e") || equals_ignore_ascii_case(s, "%2e.") ||
         equals_ignore_ascii_case(s, "%2e%2e");
}

// Takes both "C:" and "C|". The path state rewrites the second form to the first, so
// shorten_path() need only look for ':'.
bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

// Lies outside 0..255, the range at() returns for real bytes, so even a 0xFF byte cannot be
// mistaken for the end.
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

// Bytes not named here keep 0 and so match no delimiter mask.
constexpr std::array<std::uint8_t, 256> make_delimiter_table() {
  std::array<std::uint8_t, 256> table{};
  table['/'] = kSlash;
  table['\\'] = kBackslash;
  table['?'] = kQuestionMark;
  table['#'] = kHash;
  table['@'] = kAt;
  table[':'] = table['['] = table[']'] = kHostPunctuation;
  return table;
}

constexpr std::array<std::uint8_t, 256> kDelimiterTable = make_delimiter_table();

// The parser's position in the grammar. "file" URLs take the three kFile states in place of the
// authority ones, so they never collect credentials or a port.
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

// Good for one parse: construct, call run(), then take url() if it succeeded. After a refusal
// url() holds whatever was filled in before the failure. The input is only viewed, so its text
// must outlive the parser.
class Parser {
 public:
  explicit Parser(std::string_view input) : input_(input) {}

  std::expected<void, Refusal> run();
  Url& url() { return url_; }

 private:
  // Any index is allowed, which lets states peek at p + 1 without a bounds check.
  int at(std::ptrdiff_t i) const {
    return i >= 0 && static_cast<std::size_t>(i) < input_.size()
               ? static_cast<unsigned char>(input_[static_cast<std::size_t>(i)])
               : kEof;
  }
  // Length of the run of bytes from `from` that are copied as they are: not in the percent-encode
  // `sets` and not one of the `delimiters`. Copying runs at once keeps long paths and queries
  // cheap.
  std::size_t plain_run(std::ptrdiff_t from, std::uint8_t sets, std::uint8_t delimiters) const {
    // `from` must not be negative. The run may be empty, when the first byte already needs
    // encoding or is a delimiter.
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
  void append_run(std::ptrdiff_t& p, std::uint8_t set, std::uint8_t delimiters,
                  std::string& out) const {
    const std::size_t run = plain_run(p, set, delimiters);
    if (run == 0) {
      // With `set` 0 the byte is copied unchanged. The host state relies on this for '[', ']' and
      // a ':' inside brackets, which stop a run but belong to the host.
      append_percent_encoded(static_cast<unsigned char>(input_[static_cast<std::size_t>(p)]),
                             static_cast<detail::EncodeSet>(set), out);
      return;
    }
    out.append(input_, static_cast<std::size_t>(p), run);
    // Stops one short because the loop in run() adds one after each step.
    p += static_cast<std::ptrdiff_t>(run) - 1;
  }
  bool set_host(std::expected<std::string, Refusal> host) {
    if (!host) return false;
    url_.host = std::move(*host);
    return true;
  }
  // Must agree with is_slash(): a run that swallowed a '\' in a special URL would hide the end of
  // the authority or of a path segment.
  std::uint8_t slash_delimiters() const { return special_ ? kSlash | kBackslash : kSlash; }
  bool is_slash(int c) const { return c == '/' || (special_ && c == '\\'); }
  bool ends_authority(int c) const { return c == kEof || is_slash(c) || c == '?' || c == '#'; }
  void shorten_path();

  std::string_view input_;
  Url url_;
  // Set once the scheme is complete; the slash helpers give the right answer only after that.
  bool special_ = false;
};

// Removes the last segment with its slash: "/a/b" becomes "/a", "/a" becomes empty, and an empty
// path stays empty.
void Parser::shorten_path() {
  std::string& path = url_.path;
  // A file path that is just a drive, such as "/C:", is kept, so ".." cannot climb above the
  // drive.
  if (url_.scheme == "file" && path.size() == 3 && is_ascii_alpha(path[1]) && path[2] == ':') {
    return;
  }
  const auto slash = path.rfind('/');
  if (slash != std::string::npos) path.erase(slash);
}

// A state machine that handles one position per turn. A state that wants its successor to see the
// same byte steps `p` back, cancelling the ++p at the bottom. `buffer` carries the unfinished
// piece between turns, and each state that uses it up clears it, except where a drive letter is
// handed on to the path.
std::expected<void, Refusal> Parser::run() {
  const auto fail = [] { return std::unexpected(Refusal::kInvalid); };
  State state = State::kSchemeStart;
  std::string buffer;
  bool at_sign_seen = false;
  bool inside_brackets = false;
  bool password_token_seen = false;
  const auto end = static_cast<std::ptrdiff_t>(input_.size());
  std::ptrdiff_t p = 0;

  while (true) {
    const int c = at(p);
    const auto byte = static_cast<unsigned char>(c);
    switch (state) {
      case State::kSchemeStart:
        if (c == kEof || !is_ascii_alpha(static_cast<char>(c))) return fail();
        buffer.push_back(ascii_lower(static_cast<char>(c)));
        state = State::kScheme;
        break;

      case State::kScheme:
        if (c != kEof &&
            (is_ascii_alpha(static_cast<char>(c)) || is_ascii_digit(static_cast<char>(c)) ||
             c == '+' || c == '-' || c == '.')) {
          buffer.push_back(ascii_lower(static_cast<char>(c)));
        } else if (c == ':') {
          url_.scheme = std::move(buffer);
          // A moved-from string has an unspecified value, and the later states count on an empty
          // buffer.
          buffer.clear();
          special_ = is_special_scheme(url_.scheme);
          if (url_.scheme == "file") {
            state = State::kFile;
          } else if (special_) {
            state = State::kSpecialAuthoritySlashes;
          } else if (at(p + 1) == '/') {
            state = State::kPathOrAuthority;
            // Skips the '/' just peeked at, so the next state looks at the byte after it.
            ++p;
          } else {
            // No slash after the colon, as in "mailto:x": the rest up to '?' or '#' is one opaque
            // text, without segments or dot handling.
            url_.opaque_path = true;
            state = State::kOpaquePath;
          }
        } else {
          return fail();
        }
        break;

      case State::kSpecialAuthoritySlashes:
        state = State::kSpecialAuthorityIgnoreSlashes;
        if (c == '/' && at(p + 1) == '/') {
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
          // An earlier '@' turned out to belong to the credentials, so it is put back encoded.
          // "a@b@host" gives the username "a%40b" and the host "host".
          if (at_sign_seen) buffer.insert(0, "%40");
          at_sign_seen = true;
          for (char b : buffer) {
            // The first ':' separates username from password and is dropped; later ones are part
            // of the password and get encoded.
            if (b == ':' && !password_token_seen) {
              password_token_seen = true;
              continue;
            }
            append_percent_encoded(static_cast<unsigned char>(b), detail::kUserinfoSet,
                                   password_token_seen ? url_.password : url_.username);
          }
          buffer.clear();
        } else if (ends_authority(c)) {
          if (at_sign_seen && buffer.empty()) return fail();
          p -= static_cast<std::ptrdiff_t>(buffer.size()) + 1;
          buffer.clear();
          state = State::kHost;
        } else {
          append_run(p, 0, kAt | slash_delimiters() | kQuestionMark | kHash, buffer);
        }
        break;

      case State::kHost:
        // Inside brackets a ':' belongs to an IPv6 address, so "[::1]:80" splits at the last
        // colon.
        if (c == ':' && !inside_brackets) {
          if (buffer.empty()) return fail();
          if (!set_host(detail::parse_host(buffer, special_))) return fail();
          buffer.clear();
          state = State::kPort;
        } else if (ends_authority(c)) {
          --p;
          if (special_ && buffer.empty()) return fail();
          if (!set_host(detail::parse_host(buffer, special_))) return fail();
          buffer.clear();
          state = State::kPathStart;
        } else {
          if (c == '[') inside_brackets = true;
          if (c == ']') inside_brackets = false;
          append_run(p, 0, kHostPunctuation | slash_delimiters() | kQuestionMark | kHash, buffer);
        }
        break;

      case State::kPort:
        if (c != kEof && is_ascii_digit(static_cast<char>(c))) {
          buffer.push_back(static_cast<char>(c));
        } else if (ends_authority(c)) {
          if (!buffer.empty()) {
            std::uint32_t port = 0;
            for (char d : buffer) {
              port = port * 10 + static_cast<std::uint32_t>(d - '0');
              // Checked after each digit, so `port` never exceeds 655359 inside the loop and a
              // long digit string cannot wrap round. Leading zeros are harmless: "00080" is 80.
              if (port > 65535) return fail();
            }
            const auto value = static_cast<std::uint16_t>(port);
            if (default_port(url_.scheme) == value) {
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
          if (is_windows_drive_letter(buffer)) {
            // "file://C:/x" names a drive, not a host; the letter becomes the first segment.
            state = State::kPath;
          } else if (buffer.empty()) {
            url_.host = std::string();
            state = State::kPathStart;
          } else {
            auto host = detail::parse_host(buffer, true);
            // "localhost" in a file URL means the same as no host, so both forms serialise alike.
            if (host && *host == "localhost") host->clear();
            if (!set_host(std::move(host))) return fail();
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
        if (c == kEof || is_slash(c) || c == '?' || c == '#') {
          const bool slash = is_slash(c);
          // Segments are judged when complete, by the slash, '?', '#' or end that closes them.
          if (is_double_dot_segment(buffer)) {
            shorten_path();
            // A final dot segment leaves a trailing slash: "/a/b/.." becomes "/a/", not "/a". When
            // a slash follows, the next segment brings its own.
            if (!slash) url_.path.push_back('/');
          } else if (is_single_dot_segment(buffer)) {
            if (!slash) url_.path.push_back('/');
          } else {
            // Only a first segment can be a drive, hence the test for an empty path.
            if (url_.scheme == "file" && url_.path.empty() && is_windows_drive_letter(buffer)) {
              buffer[1] = ':';
            }
            // Each segment is written with its slash in front, so an empty segment still shows:
            // "/a//b" keeps both slashes.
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
          append_run(p, detail::kPathSet, slash_delimiters() | kQuestionMark | kHash, buffer);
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
          // The C0 control set leaves spaces and quotes inside an opaque path as they are.
          append_run(p, detail::kC0ControlSet, kQuestionMark | kHash, url_.path);
        }
        break;

      case State::kQuery:
        if (c == '#') {
          url_.fragment.emplace();
          state = State::kFragment;
        } else if (c != kEof) {
          // The sets differ in the apostrophe, which is encoded for special schemes alone.
          append_run(p, special_ ? detail::kSpecialQuerySet : detail::kQuerySet, kHash,
                     *url_.query);
        }
        break;

      case State::kFragment:
        // No delimiters: a further '#' is ordinary fragment text.
        if (c != kEof) append_run(p, detail::kFragmentSet, 0, *url_.fragment);
        break;
    }
    // The end of input gets a turn of its own, in which the current state finishes its piece. A
    // state that stepped back there has p < end, so the next state sees the end as well.
    if (p >= end) break;
    ++p;
  }
  return {};
}

}  // namespace

bool Url::is_special() const {
  return is_special_scheme(scheme);
}

// Joins the fields as stored, with no further encoding, so a field changed by hand must already be
// in serialised form.
std::string Url::href() const {
  std::string out;
  // The 16 covers the separators and port: with a host they take at most 11 bytes, namely ':',
  // "//", ':', '@', ':' and five digits.
  out.reserve(scheme.size() + username.size() + password.size() + (host ? host->size() : 0) +
              path.size() + (query ? query->size() + 1 : 0) +
              (fragment ? fragment->size() + 1 : 0) + 16);
  out += scheme;
  out.push_back(':');
  if (host) {
    out += "//";
    // A password without a username is still written, as ":pw@".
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

// The string "null" stands for an opaque origin, so two equal results of "null" do not show that
// two URLs share an origin.
std::string Url::origin() const {
  if (scheme == "blob") {
    const auto inner = parse(path);
    if (inner && (inner->scheme == "http" || inner->scheme == "https")) return inner->origin();
    return "null";
  }
  if (!host || scheme == "file" || !is_special()) return "null";
  std::string out = scheme + "://" + *host;
  // A default port was already dropped in parsing, so the origin comes out the same whether or not
  // the URL spelled it out.
  if (port) {
    out.push_back(':');
    out += std::to_string(*port);
  }
  return out;
}

std::expected<Url, ParseFailure> parse(std::string_view input) {
  std::string storage;
  // The parser may be looking into `storage`, which therefore has to be declared first and live
  // until the result has been moved out.
  Parser parser(clean_input(input, storage));
  if (!parser.run()) return std::unexpected(ParseFailure::kInvalid);
  return std::move(parser.url());
}

// Decodes in a single pass, so "%2541" gives "%41" and not "A". '+' is left alone, and the result
// can hold any byte, including NUL and invalid UTF-8.
std::string percent_decode(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    // Both digits must lie inside the input, so a trailing "%4" is copied as it is.
    if (input[i] == '%' && i + 2 < input.size() && detail::is_ascii_hex_digit(input[i + 1]) &&
        detail::is_ascii_hex_digit(input[i + 2])) {
      out.push_back(static_cast<char>(detail::hex_value(input[i + 1]) * 16 +
                                      detail::hex_value(input[i + 2])));
      i += 2;
    } else {
      out.push_back(input[i]);
    }
  }
  return out;
}

}  // namespace morvane::base::url
