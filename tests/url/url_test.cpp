/*
 * Checks the URL module against tables of inputs with their expected serialisation, components,
 * origin or refusal. Most tables feed a parameterised suite, so each row runs as a test of its own
 * under the row's name. Several tables are used again: the round-trip test reparses the inputs of
 * four of them, and the thread test parses the international hosts from several threads at once.
 * The last test compares the module with a shared JSON data file and is skipped where that file is
 * absent.
 */
#include "base/url/url.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace morvane::base::url {
namespace {

// Rows print as their names, so a failure says which case broke rather than dumping bytes.
template <typename Case>
requires requires(const Case& row) {
  // Limits the printer below to types with a name member, so other values keep GoogleTest's own
  // printing.
  row.name;
}
// GoogleTest finds this overload by argument-dependent lookup, which works because the row types
// live in the same namespace. Moving a row type elsewhere would bring back the byte dump.
void PrintTo(const Case& row, std::ostream* out) {
  *out << row.name;
}

// Supplies the last part of each test's name. GoogleTest needs these names to be unique within a
// suite, not empty and made of letters and digits, so a new row needs a name that no other row of
// its table has, with no spaces or hyphens.
template <typename Case>
std::string RowName(const testing::TestParamInfo<Case>& info) {
  return std::string(info.param.name);
}

// --- href normalisation -------------------------------------------------------------------------

struct HrefCase {
  std::string_view name;
  // A string_view rather than a char pointer, because an input may contain NUL bytes; such a row
  // gives its length explicitly, as C0ControlsTrimmed does with 15: two control bytes, eleven
  // characters of URL and two more control bytes.
  std::string_view input;
  std::string_view href;
};

constexpr HrefCase kHrefCases[] = {
    // Scheme and default ports.
    {"SchemeLowerCased", "HTTPS://Workspace.Morvane.TEST/", "https://workspace.morvane.test/"},
    {"HttpDefaultPortDropped", "http://h:80/", "http://h/"},
    {"HttpsDefaultPortDropped", "https://h:0443/x", "https://h/x"},
    {"WssDefaultPortDropped", "wss://h:443/", "wss://h/"},
    {"FtpDefaultPortDropped", "ftp://h:21/", "ftp://h/"},
    {"OtherPortKept", "https://h:8443/", "https://h:8443/"},
    {"NonSpecialPortKept", "foo://h:80/", "foo://h:80/"},
    {"EmptyPathBecomesSlash", "https://h", "https://h/"},
    // Dot segments.
    {"SingleDotRemoved", "https://h/a/./b", "https://h/a/b"},
    {"DoubleDotPops", "https://h/a/b/../c", "https://h/a/c"},
    {"DoubleDotAboveRootStays", "https://h/../../a", "https://h/a"},
    {"TrailingDoubleDotKeepsSlash", "https://h/a/b/..", "https://h/a/"},
    {"EncodedDotLower", "https://h/a/%2e/b", "https://h/a/b"},
    {"EncodedDoubleDotMixedCase", "https://h/a/b/%2E%2e/c", "https://h/a/c"},
    {"HalfEncodedDoubleDot", "https://h/a/b/.%2E/c", "https://h/a/c"},
    {"EncodedSlashIsNotASeparator", "https://h/a/..%2f/b", "https://h/a/..%2f/b"},
    {"TripleDotIsASegment", "https://h/a/.../b", "https://h/a/.../b"},
    {"NonSpecialPathDotSegments", "foo://h/a/../b", "foo://h/b"},
    {"NonSpecialNullHostKeepsEmptySegment", "foo:/a/..//b", "foo:/.//b"},
    {"NonSpecialFinalDoubleDotKeepsRoot", "foo:/..", "foo:/"},
    {"NonSpecialHostFinalDoubleDotKeepsRoot", "foo://h/..", "foo://h/"},
    {"NonSpecialEmptyHostDotSegments", "foo:////.a/./b/..", "foo:////.a/"},
    // Backslashes.
    {"BackslashAsSlashInSpecial", "https:\\\\h\\a\\b", "https://h/a/b"},
    {"BackslashDotSegments", "https://h\\a\\..\\b", "https://h/b"},
    {"BackslashKeptInQuery", "https://h/?a\\b", "https://h/?a\\b"},
    {"BackslashInNonSpecialPathIsData", "foo://h/a\\b", "foo://h/a\\b"},
    // Whitespace and controls.
    {"TabsAndNewlinesRemoved", "ht\ttps://h\n/a\r\nb", "https://h/ab"},
    {"LeadingTrailingSpacesTrimmed", "  https://h/  ", "https://h/"},
    {"C0ControlsTrimmed", std::string_view("\0\x1fhttps://h/x\x01\0", 15), "https://h/x"},
    {"InnerSpaceEncodedInPath", "https://h/a b", "https://h/a%20b"},
    {"InnerControlEncoded", "https://h/a\x01z", "https://h/a%01z"},
    {"InvalidUtf8Replaced", "https://h/\xff", "https://h/%EF%BF%BD"},
    {"NonAsciiPathEncoded", "https://h/\xc3\xa9", "https://h/%C3%A9"},
    // Credentials.
    {"UserAndPassword", "https://user:pass@h/", "https://user:pass@h/"},
    {"EmptyPasswordDropped", "https://user:@h/", "https://user@h/"},
    {"PasswordOnly", "https://:pass@h/", "https://:pass@h/"},
    {"EmptyCredentialsDropped", "https://:@h/", "https://h/"},
    {"SecondAtEncoded", "https://a@b@h/", "https://a%40b@h/"},
    {"SecondColonEncoded", "https://a:b:c@h/", "https://a:b%3Ac@h/"},
    {"UserinfoSetEncoded", "https://a b;=[]^|@h/", "https://a%20b%3B%3D%5B%5D%5E%7C@h/"},
    // IPv4 forms.
    {"Ipv4Dotted", "http://192.168.0.1/", "http://192.168.0.1/"},
    {"Ipv4Hex", "http://0xC0.0xA8.0.1/", "http://192.168.0.1/"},
    {"Ipv4Octal", "http://0300.0250.0.01/", "http://192.168.0.1/"},
    {"Ipv4SingleNumber", "http://3232235521/", "http://192.168.0.1/"},
    {"Ipv4SingleHex", "http://0xc0a80001/", "http://192.168.0.1/"},
    {"Ipv4ThreeParts", "http://192.168.1/", "http://192.168.0.1/"},
    {"Ipv4TwoParts", "http://127.1/", "http://127.0.0.1/"},
    {"Ipv4TrailingDot", "http://1.2.3.4./", "http://1.2.3.4/"},
    {"Ipv4BareHexPrefixIsZero", "http://0x/", "http://0.0.0.0/"},
    {"Ipv4PercentEncodedDigits", "http://%31%32%37.0.0.1/", "http://127.0.0.1/"},
    {"Ipv4MaxValue", "http://4294967295/", "http://255.255.255.255/"},
    {"NotANumberLabelIsADomain", "http://1.2.3.four/", "http://1.2.3.four/"},
    {"OpaqueHostIsNotIpv4", "foo://0x7f.1/", "foo://0x7f.1/"},
    // IPv6.
    {"Ipv6Loopback", "http://[0:0:0:0:0:0:0:1]/", "http://[::1]/"},
    {"Ipv6AllZero", "http://[0::0]/", "http://[::]/"},
    {"Ipv6FirstLongestRunCompressed", "http://[1:0:0:2:0:0:0:3]/", "http://[1:0:0:2::3]/"},
    {"Ipv6EqualRunsFirstWins", "http://[1:0:0:2:0:0:3:4]/", "http://[1::2:0:0:3:4]/"},
    {"Ipv6SingleZeroNotCompressed", "http://[1:0:2:3:4:5:6:7]/", "http://[1:0:2:3:4:5:6:7]/"},
    {"Ipv6LowerCased", "http://[ABCD::EF]/", "http://[abcd::ef]/"},
    {"Ipv6EmbeddedIpv4", "http://[::ffff:192.168.0.1]/", "http://[::ffff:c0a8:1]/"},
    {"Ipv6WithPort", "http://[::1]:8080/", "http://[::1]:8080/"},
    {"Ipv6InOpaqueHost", "foo://[::1]/", "foo://[::1]/"},
    // Domains.
    {"DomainLowerCased", "https://ExAmPle.COM/", "https://example.com/"},
    {"DomainPercentDecoded", "https://%41.com/", "https://a.com/"},
    {"DomainTrailingDotKept", "https://example.com./", "https://example.com./"},
    {"OpaqueHostKeepsCase", "foo://ExAmPle/", "foo://ExAmPle/"},
    {"OpaqueHostEncodesNonAscii", "foo://\xc3\xa9/", "foo://%C3%A9/"},
    // Opaque paths.
    {"TelKeepsEscapes", "tel:%2B1%20555-0100", "tel:%2B1%20555-0100"},
    {"TelKeepsPlus", "tel:+1-555-0100", "tel:+1-555-0100"},
    {"MailtoKeepsEscapesAndCase", "mailto:A@B.COM?subject=Hi%20there",
     "mailto:A@B.COM?subject=Hi%20there"},
    {"OpaquePathKeepsSpaces", "data:text/plain,a b", "data:text/plain,a b"},
    {"OpaquePathEncodesControls", "sc:a\x01z", "sc:a%01z"},
    {"JavascriptOpaque", "javascript:alert(1)", "javascript:alert(1)"},
    // file:
    {"FileDriveLetter", "file:///C:/x", "file:///C:/x"},
    {"FilePipeDriveLetter", "file:///C|/x", "file:///C:/x"},
    {"FileDriveLetterAsHost", "file://C:/x", "file:///C:/x"},
    {"FileDriveLetterNotPopped", "file:///C:/../..", "file:///C:/"},
    {"FileLongerDriveLikeSegmentPopped", "file:///C:x/..", "file:///"},
    {"FileLocalhostIsEmptyHost", "file://LOCALHOST/x", "file:///x"},
    {"FileHostKept", "file://server/share", "file://server/share"},
    {"FileNoSlashes", "file:x", "file:///x"},
    // Query and fragment encoding.
    {"SpecialQueryEncodesApostrophe", "https://h/?a'b", "https://h/?a%27b"},
    {"NonSpecialQueryKeepsApostrophe", "foo://h/?a'b", "foo://h/?a'b"},
    {"FragmentEncodesBacktick", "https://h/#a`b c", "https://h/#a%60b%20c"},
    {"PathEncodesBraces", "https://h/{a}", "https://h/%7Ba%7D"},
    {"PercentSignNeverEncoded", "https://h/%zz?%#%", "https://h/%zz?%#%"},
};

class HrefTest : public testing::TestWithParam<HrefCase> {};

// The whole href is compared, so a row also fails when a part it is not about changes.
TEST_P(HrefTest, SerialisesAsBrowsersDo) {
  const auto url = parse(GetParam().input);
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(url->href(), GetParam().href);
}

// Tests are listed as Url/HrefTest.SerialisesAsBrowsersDo/SchemeLowerCased, which is the form a
// test filter needs. The prefix Url can serve every suite here because the fixture names differ.
INSTANTIATE_TEST_SUITE_P(Url, HrefTest, testing::ValuesIn(kHrefCases), RowName<HrefCase>);

// --- query and fragment presence ----------------------------------------------------------------

struct PresenceCase {
  std::string_view name;
  std::string_view input;
  // No value means that no question mark began a query; an empty string means that one did and
  // nothing followed it.
  std::optional<std::string_view> query;
  std::optional<std::string_view> fragment;
};

const PresenceCase kPresenceCases[] = {
    {"NeitherGiven", "https://h/a", std::nullopt, std::nullopt},
    {"EmptyQuery", "https://h/a?", "", std::nullopt},
    {"EmptyFragment", "https://h/a#", std::nullopt, ""},
    {"BothEmpty", "https://h/a?#", "", ""},
    {"QueryAndFragment", "https://h/a?x=1#y", "x=1", "y"},
    {"QuestionMarkInFragment", "https://h/#a?b", std::nullopt, "a?b"},
    {"SecondQuestionMarkKept", "https://h/??", "?", std::nullopt},
    {"EmptyQueryAfterHost", "https://h?", "", std::nullopt},
    {"OpaquePathEmptyQuery", "mailto:a@b?", "", std::nullopt},
    {"OpaquePathEmptyFragment", "sc:x#", std::nullopt, ""},
    {"NonSpecialNoPath", "foo://h?#", "", ""},
};

class PresenceTest : public testing::TestWithParam<PresenceCase> {};

TEST_P(PresenceTest, EmptyDiffersFromAbsent) {
  const auto url = parse(GetParam().input);
  ASSERT_TRUE(url.has_value());
  // Comparing the optionals themselves keeps the two states apart: an optional without a value
  // equals only another without a value, not an empty string.
  EXPECT_EQ(url->query, GetParam().query);
  EXPECT_EQ(url->fragment, GetParam().fragment);
}

INSTANTIATE_TEST_SUITE_P(Url, PresenceTest, testing::ValuesIn(kPresenceCases),
                         RowName<PresenceCase>);

// --- origins ------------------------------------------------------------------------------------

struct OriginCase {
  std::string_view name;
  std::string_view input;
  // The text null, not an empty string, is how an opaque origin is serialised.
  std::string_view origin;
};

constexpr OriginCase kOriginCases[] = {
    {"Https", "https://workspace.morvane.test/calls", "https://workspace.morvane.test"},
    {"DefaultPortOmitted", "https://h:443/", "https://h"},
    {"OtherPortKept", "https://h:8443/", "https://h:8443"},
    {"HttpDefaultPortOmitted", "http://h:80/", "http://h"},
    {"WsKeepsScheme", "ws://h:81/", "ws://h:81"},
    {"Ftp", "ftp://h/x", "ftp://h"},
    {"CredentialsNotInOrigin", "https://u:p@h/", "https://h"},
    {"Ipv6Host", "https://[::1]:444/", "https://[::1]:444"},
    {"FileIsOpaque", "file:///C:/x", "null"},
    {"NonSpecialIsOpaque", "foo://h/", "null"},
    {"DataIsOpaque", "data:text/plain,x", "null"},
    {"TelIsOpaque", "tel:+1", "null"},
    {"JavascriptIsOpaque", "javascript:alert(1)", "null"},
    {"BlobOfHttps", "blob:https://h:443/uuid", "https://h"},
    {"BlobOfHttpWithPort", "blob:http://h:8080/uuid", "http://h:8080"},
    {"BlobOfFtpIsOpaque", "blob:ftp://h/x", "null"},
    {"BlobOfFileIsOpaque", "blob:file:///x", "null"},
    {"BlobOfBlobIsOpaque", "blob:blob:https://h/x", "null"},
    {"BlobOfGarbageIsOpaque", "blob:not a url", "null"},
    {"BlobWithHierarchicalPath", "blob://h/x", "null"},
    {"BlobOfInvalidNonAsciiHost", "blob:https://\xc3\xa4 x/", "null"},
    {"BlobOfNonAsciiHostWithBadPort", "blob:https://\xc3\xa4:99999/", "null"},
    {"BlobOfNonAsciiHost", "blob:https://ex\xc3\xa4mple.com/uuid", "https://xn--exmple-cua.com"},
    {"BlobOfFullwidthHost", "blob:https://\xef\xbc\xa5\xef\xbc\xb8.com/uuid", "https://ex.com"},
    {"BlobOfInvalidPunycodeHost", "blob:https://xn--a/uuid", "null"},
};

class OriginTest : public testing::TestWithParam<OriginCase> {};

TEST_P(OriginTest, SerialisesTheOrigin) {
  const auto url = parse(GetParam().input);
  // A blob URL with an unusable inner URL must still parse; blob:not a url is a valid URL whose
  // origin is null, not a refusal.
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(url->origin(), GetParam().origin);
}

INSTANTIATE_TEST_SUITE_P(Url, OriginTest, testing::ValuesIn(kOriginCases), RowName<OriginCase>);

// --- components ---------------------------------------------------------------------------------

struct ComponentCase {
  std::string_view name;
  std::string_view input;
  std::string_view scheme;
  std::string_view username;
  std::string_view password;
  std::optional<std::string_view> host;
  std::optional<std::uint16_t> port;
  // The path as stored, without the /. that the href adds in front of a double slash when there is
  // no host: foo:/.//a has the path //a.
  std::string_view path;
  // True where the text after the scheme is kept as one piece instead of being split at slashes,
  // as in mailto:a@b.
  bool opaque_path;
};

// The last row keeps an empty path because the scheme is not special; for https the same input
// would get the path /, as EmptyPathBecomesSlash shows.
const ComponentCase kComponentCases[] = {
    {"Full", "https://u:p@h:8443/a/b", "https", "u", "p", "h", 8443, "/a/b", false},
    {"DefaultPortAbsent", "https://h:443/", "https", "", "", "h", std::nullopt, "/", false},
    {"OpaqueMailto", "mailto:a@b", "mailto", "", "", std::nullopt, std::nullopt, "a@b", true},
    {"NonSpecialNoHost", "foo:/a", "foo", "", "", std::nullopt, std::nullopt, "/a", false},
    {"NonSpecialEmptyHost", "foo:///a", "foo", "", "", "", std::nullopt, "/a", false},
    {"NullHostDoubleSlashPath", "foo:/.//a", "foo", "", "", std::nullopt, std::nullopt, "//a",
     false},
    {"FileEmptyHost", "file:///x", "file", "", "", "", std::nullopt, "/x", false},
    {"NonSpecialNoPathAtAll", "foo://h", "foo", "", "", "h", std::nullopt, "", false},
};

class ComponentTest : public testing::TestWithParam<ComponentCase> {};

TEST_P(ComponentTest, SplitsIntoComponents) {
  const ComponentCase& c = GetParam();
  const auto url = parse(c.input);
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(url->scheme, c.scheme);
  EXPECT_EQ(url->username, c.username);
  EXPECT_EQ(url->password, c.password);
  EXPECT_EQ(url->host, c.host);
  EXPECT_EQ(url->port, c.port);
  EXPECT_EQ(url->path, c.path);
  EXPECT_EQ(url->opaque_path, c.opaque_path);
}

INSTANTIATE_TEST_SUITE_P(Url, ComponentTest, testing::ValuesIn(kComponentCases),
                         RowName<ComponentCase>);

// Both loops append the same text to the scheme, so the scheme alone decides the answer. With ://
// after them, even data and javascript get a host here and still must not count as special; httpx
// catches a test that matches only the start of the name.
TEST(UrlSpecial, OnlyTheSixSpecialSchemes) {
  for (std::string_view scheme : {"http", "https", "ws", "wss", "ftp", "file"}) {
    const auto url = parse(std::string(scheme) + "://h/");
    ASSERT_TRUE(url.has_value()) << scheme;
    EXPECT_TRUE(url->is_special()) << scheme;
  }
  for (std::string_view scheme : {"foo", "blob", "data", "httpx", "javascript"}) {
    const auto url = parse(std::string(scheme) + "://h/");
    ASSERT_TRUE(url.has_value()) << scheme;
    EXPECT_FALSE(url->is_special()) << scheme;
  }
}

// --- refusals -----------------------------------------------------------------------------------

struct RefusedCase {
  std::string_view name;
  std::string_view input;
};

// Limits worked through: with two IPv4 parts the last one has 24 bits, so 1.16777216 is one past
// the largest value, 16777215. A leading zero means octal, in which 09 has no value. A last label
// that is numeric forces the host to be read as IPv4, so foo.09 is refused, while 1.2.3.four in
// the href table is an ordinary domain.
constexpr RefusedCase kRefusedCases[] = {
    {"Empty", ""},
    {"OnlySpaces", "   "},
    {"Relative", "/calls/today"},
    {"NoScheme", "workspace.morvane.test"},
    {"SchemeStartsWithDigit", "1http://h/"},
    {"SpecialWithoutHost", "https://"},
    {"SpecialEmptyHostBeforePath", "https:///"},
    {"CredentialsWithoutHost", "https://user@/"},
    {"NonSpecialCredentialsWithoutHost", "foo://user@/"},
    {"PortTooLarge", "https://h:65536/"},
    {"PortNotANumber", "https://h:8a/"},
    {"PortWithoutHost", "https://:443/"},
    {"ForbiddenSpaceInHost", "https://a b/"},
    {"ForbiddenLessThanInHost", "https://a<b/"},
    {"ForbiddenCaretInHost", "https://a^b/"},
    {"ForbiddenPipeInHost", "https://a|b/"},
    {"ForbiddenPercentInDomain", "https://a%b/"},
    {"ForbiddenDecodedPercentInDomain", "https://a%25b/"},
    {"ForbiddenEncodedNulInDomain", "https://a%00b/"},
    {"ForbiddenDeleteInDomain",
     "https://a\x7f"
     "b/"},
    {"ForbiddenSpaceInOpaqueHost", "foo://a b/"},
    {"ForbiddenCaretInOpaqueHost", "foo://a^b/"},
    {"Ipv4FiveParts", "http://1.2.3.4.5/"},
    {"Ipv4PartTooLarge", "http://256.0.0.1/"},
    {"Ipv4LastPartTooLarge", "http://1.2.3.256/"},
    {"Ipv4TooLargeForTwoParts", "http://1.16777216/"},
    {"Ipv4Overflow", "http://4294967296/"},
    {"Ipv4HugeNumber", "http://99999999999999999999999999/"},
    {"Ipv4BadOctal", "http://09.0.0.1/"},
    {"DomainEndingInNumber", "http://foo.09/"},
    {"Ipv6Unclosed", "http://[::1/"},
    {"Ipv6NineParts", "http://[1:2:3:4:5:6:7:8:9]/"},
    {"Ipv6TwoCompressions", "http://[1::2::3]/"},
    {"Ipv6TooFewParts", "http://[1:2:3]/"},
    {"Ipv6PartTooLong", "http://[12345::]/"},
    {"Ipv6EmbeddedIpv4LeadingZero", "http://[::1.2.3.04]/"},
    {"Ipv6EmbeddedIpv4ThreeParts", "http://[::1.2.3]/"},
    {"Ipv6TextAfterBracket", "http://[::1]x/"},
};

class RefusedTest : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedTest, IsAParseFailure) {
  const auto url = parse(GetParam().input);
  // The streamed text is evaluated only when the assertion fails, which is when url has a value,
  // so the dereference is valid there. It shows what the input was wrongly read as.
  ASSERT_FALSE(url.has_value()) << url->href();
  // A refusal must carry this particular failure value, so a row that is refused for another
  // reported reason does not pass.
  EXPECT_EQ(url.error(), ParseFailure::kInvalid);
}

INSTANTIATE_TEST_SUITE_P(Url, RefusedTest, testing::ValuesIn(kRefusedCases), RowName<RefusedCase>);

// --- international hosts ---------------------------------------------------------------------

// Expected hosts are what Node's URL class gives (`new URL(input).hostname`); nullopt where it
// throws.
struct IdnaCase {
  std::string_view name;
  std::string_view input;
  // No value means that the whole URL is refused, unlike in ComponentCase, where it means a URL
  // without a host. An empty string is an accepted URL with an empty host, as when a file URL
  // names localhost.
  std::optional<std::string_view> host;
};

// Several literals are split right after a hex escape because such an escape takes in every hex
// digit that follows it: "\xbc" directly before "cher" would swallow the c. The rows also fix the
// order of the steps. Percent-decoding comes before the mapping, so b%C3%BCcher gives the same
// host as the raw bytes, but it is not repeated, so a fullwidth percent sign before 41 is refused.
// The IPv4 and localhost checks come after the mapping, so fullwidth digits still form an address.
constexpr IdnaCase kIdnaCases[] = {
    {"NonAsciiMappedToPunycode",
     "https://b\xc3\xbc"
     "cher.example/",
     "xn--bcher-kva.example"},
    {"UpperCaseNonAsciiLowered",
     "https://B\xc3\x9c"
     "CHER.example/",
     "xn--bcher-kva.example"},
    {"PercentEncodedNonAscii", "https://b%C3%BCcher.example/", "xn--bcher-kva.example"},
    {"FullwidthLettersMapped", "https://\xef\xbd\x85\xef\xbd\x98.com/", "ex.com"},
    {"FullwidthUpperCaseMapped", "https://\xef\xbc\xa5\xef\xbc\xb8.com/", "ex.com"},
    {"IdeographicFullStopSeparates",
     "https://a\xe3\x80\x82"
     "b/",
     "a.b"},
    {"SharpSKeptNonTransitional", "https://fa\xc3\x9f.de/", "xn--fa-hia.de"},
    {"CjkLabel", "https://\xe4\xbe\x8b\xe3\x81\x88.jp/", "xn--r8jz45g.jp"},
    {"SoftHyphenIgnored",
     "https://a\xc2\xad"
     "b.example/",
     "ab.example"},
    {"PercentEncodedSoftHyphenIgnored", "https://a%C2%ADb.example/", "ab.example"},
    {"ZeroWidthSpaceIgnored",
     "https://a\xe2\x80\x8b"
     "b.example/",
     "ab.example"},
    {"ByteOrderMarkIgnored", "https://%EF%BB%BFexample.com/", "example.com"},
    {"PunycodeLabelKept", "https://xn--bcher-kva.example/", "xn--bcher-kva.example"},
    {"PunycodeLabelUpperCaseLowered", "https://XN--BCHER-KVA.example/", "xn--bcher-kva.example"},
    {"FullwidthPunycodePrefix", "https://\xef\xbd\x98\xef\xbd\x8e--bcher-kva.example/",
     "xn--bcher-kva.example"},
    {"PunycodeDecodingToAcePrefix", "https://xn--xn---3ra/", "xn--xn---3ra"},
    {"HyphensAroundNonAscii", "https://-\xc3\xa4-.example/", "xn-----via.example"},
    {"HyphensInThirdAndFourth",
     "https://\xc3\xa4"
     "b--c.example/",
     "xn--b--c-koa.example"},
    {"LongNonAsciiLabel",
     "https://\xc3\xa4"
     "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.example/",
     "xn--aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa-41f.example"},
    {"EmptyLabelBesideNonAscii", "https://a..\xc3\xa4/", "a..xn--4ca"},
    {"TrailingDotKept", "https://\xc3\xa4.example./", "xn--4ca.example."},
    {"JoinerAfterVirama", "https://\xe0\xa4\x95\xe0\xa5\x8d\xe2\x80\x8d\xe0\xa4\xb7/",
     "xn--11b2ezcw70k"},
    {"RightToLeftLabel", "https://\xd7\x90\xd7\x91.example/", "xn--4dbc.example"},
    {"Ipv4InFullwidthDigits",
     "http://"
     "\xef\xbc\x90\xef\xbc\xb8\xef\xbd\x83\xef\xbc\x90\xef\xbc\x8e\xef\xbc\x90\xef\xbc\x92\xef\xbc"
     "\x95\xef\xbc\x90\xef\xbc\x8e\xef\xbc\x90\xef\xbc\x91/",
     "192.168.0.1"},
    {"Ipv4InFullwidthDecimal",
     "http://"
     "\xef\xbc\x91\xef\xbc\x92\xef\xbc\x97\xef\xbc\x8e\xef\xbc\x90\xef\xbc\x8e\xef\xbc\x90\xef\xbc"
     "\x8e\xef\xbc\x91/",
     "127.0.0.1"},
    {"FileHostMapped", "file://\xc3\xa4/x", "xn--4ca"},
    {"FileLocalhostInFullwidth",
     "file://"
     "\xef\xbc\xac\xef\xbc\xaf\xef\xbc\xa3\xef\xbc\xa1\xef\xbc\xac\xef\xbc\xa8\xef\xbc\xaf\xef\xbc"
     "\xb3\xef\xbc\xb4/x",
     ""},
    {"WebSocketHost",
     "wss://b\xc3\xbc"
     "cher.example:8443/",
     "xn--bcher-kva.example"},
    {"NonSpecialHostStaysOpaque",
     "foo://b\xc3\xbc"
     "cher.example/",
     "b%C3%BCcher.example"},
    {"AcePrefixAlone", "https://xn--/", std::nullopt},
    {"AceLabelNotPunycode", "https://xn--a/", std::nullopt},
    {"InnerAceLabelNotPunycode", "https://a.xn--b.c/", std::nullopt},
    {"AceLabelWithNonAscii", "https://xn--\xc3\xa4/", std::nullopt},
    {"AceLabelDecodingToUpperCase", "https://xn--7ba/", std::nullopt},
    {"AceLabelDecodingToDisallowed", "https://xn--a-ecp.ru/", std::nullopt},
    {"BidiRightToLeftLabelWithLatin",
     "https://\xd7\x90"
     "a/",
     std::nullopt},
    {"ZeroWidthJoinerWithoutVirama",
     "https://a\xe2\x80\x8d"
     "b/",
     std::nullopt},
    {"ZeroWidthNonJoinerWithoutContext",
     "https://a\xe2\x80\x8c"
     "b/",
     std::nullopt},
    {"FullwidthPercentMapsToForbidden",
     "https://a\xef\xbc\x85"
     "b/",
     std::nullopt},
    {"FullwidthPercentBeforeHexDigits",
     "https://a\xef\xbc\x85"
     "41/",
     std::nullopt},
    {"SmallCommercialAtMapsToForbidden",
     "https://a\xef\xb9\xab"
     "b/",
     std::nullopt},
    {"FullwidthSolidusMapsToForbidden",
     "https://a\xef\xbc\x8f"
     "b/",
     std::nullopt},
    {"ReplacementCharacter",
     "https://a\xef\xbf\xbd"
     "b/",
     std::nullopt},
    {"PercentEncodedInvalidUtf8", "https://a%FFb/", std::nullopt},
    {"PercentEncodedTruncatedUtf8", "https://a%C3/", std::nullopt},
    {"OnlyIgnoredCodePoints", "https://%C2%AD/", std::nullopt},
    {"LeadingCombiningMark",
     "https://\xcc\x81"
     "a/",
     std::nullopt},
    {"DisallowedCodePoint",
     "https://a\xe2\x92\x88"
     "b/",
     std::nullopt},
    {"UnassignedCodePoint",
     "https://a\xcd\xb8"
     "b/",
     std::nullopt},
    {"Ipv4InFullwidthOutOfRange",
     "http://"
     "\xef\xbc\x92\xef\xbc\x95\xef\xbc\x96\xef\xbc\x8e\xef\xbc\x90\xef\xbc\x8e\xef\xbc\x90\xef\xbc"
     "\x8e\xef\xbc\x91/",
     std::nullopt},
    {"FullwidthNumberEndsDomain", "http://foo.\xef\xbc\x90\xef\xbc\x99/", std::nullopt},
};

class IdnaTest : public testing::TestWithParam<IdnaCase> {};

TEST_P(IdnaTest, MapsTheHostAsBrowsersDo) {
  const IdnaCase& c = GetParam();
  const auto url = parse(c.input);
  // A refusal ends the test here, because the checks below dereference url.
  if (!c.host) {
    ASSERT_FALSE(url.has_value()) << url->href();
    return;
  }
  ASSERT_TRUE(url.has_value());
  // Comparing the optional with a plain string also fails when the URL has no host, so no separate
  // check is needed.
  EXPECT_EQ(url->host, *c.host);
  // Whatever the module accepts is stored as its href, so the mapped form must read back as is.
  const auto again = parse(url->href());
  // This also covers the opaque host: b%C3%BCcher.example must come back unchanged, which holds
  // only if its percent signs are not encoded a second time.
  ASSERT_TRUE(again.has_value()) << url->href();
  EXPECT_EQ(again->host, url->host);
}

INSTANTIATE_TEST_SUITE_P(Url, IdnaTest, testing::ValuesIn(kIdnaCases), RowName<IdnaCase>);

// Parsers run on the event loop and on workers at once, so the one UTS #46 object they share must
// give every thread the same answers, its first use included.
TEST(UrlIdna, SameAnswersOnSeveralThreads) {
  constexpr int kThreads = 4;
  // One list for each thread, sized before any thread starts. Each thread appends only to its own
  // element and the outer vector does not grow, so no lock is needed.
  std::vector<std::vector<std::string>> wrong(kThreads);
  {
    // The enclosing block is what joins the threads: a jthread joins in its destructor, so by the
    // closing brace all writes to the lists are finished and may be read.
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      // The index is captured by value because the loop variable changes while the thread runs.
      // The lists can be captured by reference since they are declared outside the block and
      // outlive the threads.
      threads.emplace_back([&wrong, t] {
        // Rounds make the threads overlap for longer. A row that goes wrong in each round is
        // listed 50 times.
        for (int round = 0; round < 50; ++round) {
          for (const IdnaCase& c : kIdnaCases) {
            const auto url = parse(c.input);
            // Stays without a value when the parse is refused, which is how the table marks a
            // refusal.
            std::optional<std::string> host;
            // An accepted URL without a host becomes an empty string, so it cannot be mistaken for
            // a refusal.
            if (url) host = url->host.value_or("");
            // Threads only note the names of wrong rows; the assertions run on the test's own
            // thread after the join.
            if (host != c.host) wrong[static_cast<std::size_t>(t)].emplace_back(c.name);
          }
        }
      });
    }
  }
  for (int t = 0; t < kThreads; ++t) {
    // On failure the matcher prints the list, and with it the names of the rows that went wrong on
    // this thread.
    EXPECT_THAT(wrong[static_cast<std::size_t>(t)], testing::IsEmpty()) << "thread " << t;
  }
}

// --- round trip ---------------------------------------------------------------------------------

// Every URL the module accepts must read back as itself: URLs are stored and compared as hrefs.
TEST(UrlRoundTrip, HrefParsesBackToItself) {
  // The views point at string literals in the tables, so they stay valid for the whole test. The
  // refused rows are left out because they have no href, and the international hosts because their
  // own test reparses them.
  std::vector<std::string_view> inputs;
  for (const auto& c : kHrefCases) inputs.push_back(c.input);
  for (const auto& c : kPresenceCases) inputs.push_back(c.input);
  for (const auto& c : kOriginCases) inputs.push_back(c.input);
  for (const auto& c : kComponentCases) inputs.push_back(c.input);
  for (std::string_view input : inputs) {
    // The inputs are gathered without their row names, so the trace is what identifies the failing
    // one.
    SCOPED_TRACE(input);
    const auto first = parse(input);
    // An ASSERT here ends the whole test, so the inputs after a refused one are not tried in that
    // run.
    ASSERT_TRUE(first.has_value());
    const auto second = parse(first->href());
    ASSERT_TRUE(second.has_value()) << first->href();
    EXPECT_EQ(second->href(), first->href());
    EXPECT_EQ(second->origin(), first->origin());
    EXPECT_EQ(second->query, first->query);
    EXPECT_EQ(second->fragment, first->fragment);
  }
}

// --- shared conformance data -------------------------------------------------------------------

// Rows where the shared data follows a newer revision of the URL rules than the browser engines
// the program runs on (and Node, its differential oracle); the module follows the engines.
struct RevisionDifference {
  // Must equal the input in the data file exactly, spaces included, or the row has no effect and
  // the case is compared.
  std::string_view input;
  // Only printed with the skipped input; it does not affect the comparison.
  std::string_view why;
};

constexpr RevisionDifference kRevisionDifferences[] = {
    {"non-special:opaque  ?hi", "engines keep spaces before '?' in an opaque path"},
    {"non-special:opaque  #hi", "engines keep spaces before '#' in an opaque path"},
    {"foo://host/ !\"$%&'()*+,-./:;<=>@[\\]^_`{|}~", "engines do not encode '^' in a path"},
    {"wss://host/ !\"$%&'()*+,-./:;<=>@[\\]^_`{|}~", "engines do not encode '^' in a path"},
};

// Takes only entries that can be parsed without a base URL, since parse is given the input alone.
TEST(UrlConformance, AbsoluteCasesOfTheSharedData) {
  const std::filesystem::path path =
      std::filesystem::path(MORVANE_SHARED_TESTDATA) / "urltestdata.json";
  std::ifstream file(path);
  // A missing file skips the test instead of failing it, so the suite can run without the shared
  // data.
  if (!file) GTEST_SKIP() << path << " is absent; conformance cases skipped";
  // Malformed JSON throws here, which GoogleTest by default reports as a failure of this test, not
  // as a skip.
  const auto data = nlohmann::json::parse(file);

  int compared = 0;
  for (const auto& entry : data) {
    // The object check has to come first, because value() throws on an entry of another type, such
    // as a plain string. A missing base and a null base both give null and are kept.
    if (!entry.is_object() || !entry.value("base", nlohmann::json()).is_null()) continue;
    const auto input = entry.at("input").get<std::string>();
    const auto difference =
        std::ranges::find(kRevisionDifferences, input, &RevisionDifference::input);
    // For an array, find returns the end pointer when no row has this input, so any other result
    // is a known difference. It is printed, to keep the gap visible in the test output.
    if (difference != std::end(kRevisionDifferences)) {
      std::cout << "not compared: " << input << " (" << difference->why << ")\n";
      continue;
    }
    SCOPED_TRACE(input);
    // Counted before the parse, so the total includes cases that are expected to be refused and
    // cases that fail.
    ++compared;
    const auto url = parse(input);
    // The failure key may be missing, which counts as an expected success. An entry marked as a
    // failure ends here, before the component fields are read.
    if (entry.value("failure", false)) {
      EXPECT_FALSE(url.has_value()) << url->href();
      continue;
    }
    if (!url) {
      // Records the failure and goes on with the next entry; an ASSERT would stop at the first
      // refusal and hide the remaining ones. The continue keeps the code below from dereferencing
      // an empty result.
      ADD_FAILURE() << "refused, expected " << entry.at("href");
      continue;
    }
    // Tests whether a port is present, not whether it is nonzero: port 0 becomes the text 0 and so
    // still appears in the host below.
    const std::string port = url->port ? std::to_string(*url->port) : "";
    const std::string hostname = url->host.value_or("");
    EXPECT_EQ(url->href(), entry.at("href"));
    // Checked only where the entry has the key, because at() throws when it is missing.
    if (entry.contains("origin")) {
      EXPECT_EQ(url->origin(), entry.at("origin"));
    }
    // The module stores the scheme without its colon, while the protocol in the data includes it.
    EXPECT_EQ(url->scheme + ":", entry.at("protocol"));
    EXPECT_EQ(url->username, entry.at("username"));
    EXPECT_EQ(url->password, entry.at("password"));
    // The data's host includes the port when there is one, as in h:8443, and hostname leaves it
    // out. The module keeps the two apart, so they are joined here.
    EXPECT_EQ(port.empty() ? hostname : hostname + ":" + port, entry.at("host"));
    EXPECT_EQ(hostname, entry.at("hostname"));
    EXPECT_EQ(port, entry.at("port"));
    EXPECT_EQ(url->path, entry.at("pathname"));
    // The data's search is empty both for a missing query and for a bare question mark, so this
    // line cannot tell them apart; PresenceTest does. A query x=1 is compared as ?x=1, and the
    // fragment below is treated the same way with a hash sign.
    EXPECT_EQ(url->query && !url->query->empty() ? "?" + *url->query : "", entry.at("search"));
    EXPECT_EQ(url->fragment && !url->fragment->empty() ? "#" + *url->fragment : "",
              entry.at("hash"));
  }
  std::cout << compared << " cases compared\n";
  // Without this the test would pass on a file in which no entry qualifies, having compared
  // nothing.
  EXPECT_GT(compared, 0);
}

}  // namespace
}  // namespace morvane::base::url
