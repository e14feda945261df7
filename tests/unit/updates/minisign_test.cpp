// Against signatures made by the minisign tool itself (tests/fixtures/update-channel/README.md),
// altered here the way an attacker or a broken channel could alter them.
#include "updates/minisign.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "support/base64.hpp"
#include "support/temp_dir.hpp"

namespace morvane::updates {
namespace {

// Ends in a slash, so that file names can be appended directly. The directory itself comes from a
// macro that the build has to define.
const std::string kDir = std::string(MORVANE_FIXTURES) + "/update-channel/";

// Checks the file first, so a missing fixture is reported by its name and not just as a puzzling
// verification error later. The check does not stop the test.
std::string read(const std::string& name) {
  EXPECT_TRUE(std::filesystem::is_regular_file(kDir + name)) << name;
  return test_support::read_file(kDir + name);
}

// The default is the standard alphabet with padding, the form the verifier accepts. Other variants
// are passed to build texts it must refuse.
std::string encode(std::string_view bytes, int variant = sodium_base64_VARIANT_ORIGINAL) {
  return test_support::base64(bytes, variant);
}

// For well-formed lines of the fixtures, in the standard alphabet with padding. With no end
// pointer given, libsodium reports failure unless it has consumed the whole text, so a malformed
// line fails the expectation here.
std::string decode(std::string_view text) {
  // Base64 decodes to at most three bytes for four characters, so a buffer as long as the text
  // always suffices; it is cut to the real length afterwards.
  std::string out(text.size(), '\0');
  std::size_t length = 0;
  EXPECT_EQ(
      sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL),
      0);
  out.resize(length);
  return out;
}

// Splits at line feeds and drops them. A final line feed adds no empty line: "a\nb\n" gives two
// lines, and so does "a\nb", while "a\n\n" gives "a" and an empty one. Carriage returns stay in
// the line.
std::vector<std::string> lines_of(const std::string& file) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < file.size()) {
    const auto end = file.find('\n', start);
    lines.push_back(file.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// Puts a line feed after every line, the last included, so it undoes lines_of for a file that ends
// in one. Tests use the pair to rebuild a file with one line changed.
std::string join(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) out += line + "\n";
  return out;
}

// The signature file with its binary signature line (algorithm, key id, signature) changed.
std::string with_signature_line(const std::string& file, std::size_t offset,
                                std::string_view bytes) {
  // The second line decodes to 74 bytes: algorithm at 0 and 1, key id at 2 to 9, signature at 10
  // to 73. Offsets given by the tests refer to this layout.
  auto lines = lines_of(file);
  std::string raw = decode(lines[1]);
  // Replaces as many bytes as it is given, so the length stays 74 and the altered line is still
  // well formed. The refusal then comes from its content and not from its size.
  raw.replace(offset, bytes.size(), bytes);
  lines[1] = encode(raw);
  return join(lines);
}

// The same base64 line with a non-zero bit where canonical base64 has only zeros: the low bits of
// the character before the padding.
std::string with_trailing_bits(std::string line) {
  constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // Needs a line with padding. A 74-byte line ends in one "=" and leaves two unused bits in the
  // character before it; a 64-byte line ends in "==" and leaves four.
  const std::size_t at = line.find('=') - 1;
  // Flipping the lowest bit of the character's value stays within the 64 letters and touches an
  // unused bit in both cases, so a decoder that ignores those bits would return the same bytes as
  // before.
  line[at] = kAlphabet[kAlphabet.find(line[at]) ^ 1];
  return line;
}

// The same base64 text with its first "/" written as a byte above 0x7f, which a lax decoder reads
// as "/".
std::string with_high_byte_for_slash(std::string text) {
  const std::size_t at = text.find('/');
  EXPECT_NE(at, std::string::npos) << text;
  // The expectation above does not end the function, so the index is checked again before it is
  // used.
  if (at != std::string::npos) text[at] = '\x8c';
  return text;
}

// Works on its own copy, and the index has to lie inside the text. Flipping the lowest bit always
// changes the byte: at index 45 of the UTF-8 trusted comment line, 0xbc becomes 0xbd, which turns
// ü into ý and leaves the text valid UTF-8.
std::string flip_byte(std::string text, std::size_t index) {
  text[index] = static_cast<char>(text[index] ^ 0x01);
  return text;
}

// Reads the fixture files anew for each test, as GoogleTest builds a new object every time. Three
// key pairs are involved: signature, legacy, comment_signature and the two for the empty file
// belong to key, other_signature to other_key, and third_legacy to third_key. Rows that mix them
// up are meant to fail.
class Minisign : public ::testing::Test {
 protected:
  // sodium_init returns 0 the first time, 1 if the library was already initialised and -1 on
  // failure, so anything from 0 up will do.
  static void SetUpTestSuite() { ASSERT_GE(sodium_init(), 0); }

  const std::string installer = read("demo-installer.bin");
  const std::string signature = read("demo-installer.bin.minisig");
  const std::string legacy = read("demo-installer.legacy.minisig");
  const std::string other_signature = read("demo-installer.other-key.minisig");
  const std::string key = read("demo-channel.pub");
  const std::string other_key = read("other-channel.pub");
  const std::string empty_signature = read("empty.bin.minisig");
  const std::string empty_legacy = read("empty.legacy.minisig");
  const std::string comment_signature = read("demo-installer.comment.minisig");
  const std::string third_legacy = read("demo-installer.legacy.third-key.minisig");
  const std::string third_key = read("third-channel.pub");
};

// A view, not a copy: the string has to outlive the span. Passing a temporary is fine where the
// span is used up within the same full expression, as in the hex(bytes_of(...)) calls below.
std::span<const std::uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// libsodium's one-shot BLAKE2b-512, not the streaming class under test.
Digest one_shot_digest(std::span<const std::uint8_t> bytes) {
  Digest digest{};
  // The null key of length 0 selects plain, unkeyed hashing, and the output length comes from the
  // size of Digest.
  EXPECT_EQ(
      crypto_generichash(digest.data(), digest.size(), bytes.data(), bytes.size(), nullptr, 0), 0);
  return digest;
}

// Why a verification refused, or nothing when it verified.
std::optional<SignatureError> refusal(const std::expected<void, SignatureError>& result) {
  // Folding success into an empty optional lets a table hold both outcomes in one column and
  // compare them in one expectation.
  if (result) return std::nullopt;
  return result.error();
}

// Two lower-case digits for each byte, high half first, in memory order. Comparing digests and
// keys in this form makes a failure readable.
std::string hex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const std::uint8_t byte : bytes) {
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0x0f];
  }
  return out;
}

// Ties the key setting kept with the build files to the fixture key, and shows that a signature
// verifies with that setting exactly as it stands. Replacing one of the two without the other
// fails here.
TEST_F(Minisign, TheBuildsDemoKeySettingIsTheFixtureKey) {
  // The path climbs out of the fixture directory to the build's own file, so it depends on where
  // the two lie relative to each other.
  std::string setting = read("../../../cmake/demo-update-key.pub.b64");
  while (!setting.empty() && (setting.back() == '\n')) setting.pop_back();
  // 152 characters are 38 groups of four, which is a file of 112 to 114 bytes: the comment line
  // and the key line together, not the bare key.
  EXPECT_EQ(setting.size(), 152u);
  EXPECT_EQ(setting, encode(key));
  EXPECT_TRUE(verify_minisign(bytes_of(installer), encode(signature), setting).has_value());
}

// Rows first verify, then fail on content, then on the form of the signature, then on the form of
// the key. Both texts are base64 of a whole file whose second line is base64 again, so a row can
// break the outer layer, the lines or the inner layer.
TEST_F(Minisign, VerifiesAndRefuses) {
  std::string no_newline_signature = signature;
  no_newline_signature.pop_back();
  std::string no_newline_key = key;
  no_newline_key.pop_back();
  // Four lines, in order: untrusted comment, signature line, trusted comment, global signature.
  // The key file has two: comment and key line.
  const auto sig_lines = lines_of(signature);
  const auto key_lines = lines_of(key);
  // The eight bytes after the algorithm. Writing this id into a foreign signature gets it past the
  // comparison of key ids, so those rows must end in kBadSignature, while the same files left
  // alone end in kKeyMismatch.
  const std::string key_id = decode(key_lines[1]).substr(2, 8);
  const std::string valid_b64 = encode(signature);
  // Its base64 holds "+" and "/", where the URL-safe alphabet differs; the comment is not signed.
  const std::string with_base64_specials =
      join({"untrusted comment: ~~~???~~~???", sig_lines[1], sig_lines[2], sig_lines[3]});
  // If both alphabets gave the same text, the URL-safe row would be a valid signature and the
  // expected refusal would be wrong. The check below does the same for the row without padding.
  ASSERT_NE(encode(with_base64_specials),
            encode(with_base64_specials, sodium_base64_VARIANT_URLSAFE));
  // The rewritten comment verifies when encoded normally, so the refusals in the rows built from
  // it are due to the encoding alone.
  ASSERT_TRUE(verify_minisign(bytes_of(installer), encode(with_base64_specials), encode(key)));
  // Its base64 ends in padding.
  ASSERT_NE(encode(no_newline_signature),
            encode(no_newline_signature, sodium_base64_VARIANT_ORIGINAL_NO_PADDING));

  struct Row {
    const char* name;
    std::string file;
    std::string signature_b64;
    std::string key_b64;
    // One exact reason is expected, not just a refusal, so a row also fails when the right answer
    // comes from the wrong check.
    std::optional<SignatureError> error;  // none: verifies
  };
  // The global signature covers the signature bytes together with the trusted comment. That is why
  // moving a genuine comment and its global signature over from another signature of the same key
  // is still kBadTrustedComment. Relabelling "ED" as "Ed", or the reverse, leaves a known
  // algorithm but changes what is checked, the digest or the file, and so gives kBadSignature.
  const Row rows[] = {
      {"valid", installer, valid_b64, encode(key), std::nullopt},
      {"valid, another key pair", installer, encode(other_signature), encode(other_key),
       std::nullopt},
      {"signature file without its last line break", installer, encode(no_newline_signature),
       encode(key), std::nullopt},
      {"key file without its last line break", installer, valid_b64, encode(no_newline_key),
       std::nullopt},
      {"legacy", installer, encode(legacy), encode(key), std::nullopt},
      {"legacy, a third key pair", installer, encode(third_legacy), encode(third_key),
       std::nullopt},
      {"prehashed, empty file", "", encode(empty_signature), encode(key), std::nullopt},
      {"legacy, empty file", "", encode(empty_legacy), encode(key), std::nullopt},
      {"trusted comment with UTF-8 and a second prefix", installer, encode(comment_signature),
       encode(key), std::nullopt},
      {"untrusted comment rewritten", installer,
       encode(
           join({"untrusted comment: anything at all", sig_lines[1], sig_lines[2], sig_lines[3]})),
       encode(key), std::nullopt},

      {"file changed by one byte", flip_byte(installer, 10), valid_b64, encode(key),
       SignatureError::kBadSignature},
      {"file with a byte more", installer + "x", valid_b64, encode(key),
       SignatureError::kBadSignature},
      {"file a byte shorter", installer.substr(0, installer.size() - 1), valid_b64, encode(key),
       SignatureError::kBadSignature},
      {"empty file", "", valid_b64, encode(key), SignatureError::kBadSignature},
      {"legacy: file changed by one byte", flip_byte(installer, 10), encode(legacy), encode(key),
       SignatureError::kBadSignature},
      {"legacy: file with a byte more", installer + "x", encode(legacy), encode(key),
       SignatureError::kBadSignature},
      {"legacy: file a byte shorter", installer.substr(0, installer.size() - 1), encode(legacy),
       encode(key), SignatureError::kBadSignature},
      {"legacy: empty file", "", encode(legacy), encode(key), SignatureError::kBadSignature},
      {"prehashed, of the empty file: a file of one byte", "x", encode(empty_signature),
       encode(key), SignatureError::kBadSignature},
      {"legacy, of the empty file: a file of one byte", std::string(1, '\0'), encode(empty_legacy),
       encode(key), SignatureError::kBadSignature},
      {"signature by another key", installer, encode(other_signature), encode(key),
       SignatureError::kKeyMismatch},
      {"legacy signature by another key", installer, encode(third_legacy), encode(key),
       SignatureError::kKeyMismatch},
      {"our signature against another key", installer, valid_b64, encode(third_key),
       SignatureError::kKeyMismatch},
      {"legacy signature by another key claiming our key id", installer,
       encode(with_signature_line(third_legacy, 2, key_id)), encode(key),
       SignatureError::kBadSignature},
      {"signature by another key claiming our key id", installer,
       encode(with_signature_line(other_signature, 2, key_id)), encode(key),
       SignatureError::kBadSignature},
      {"wrong key id", installer, encode(with_signature_line(signature, 2, "\x01\x02\x03\x04")),
       encode(key), SignatureError::kKeyMismatch},
      {"signature bytes altered", installer,
       encode(with_signature_line(signature, 40, std::string(1, '\x55'))), encode(key),
       SignatureError::kBadSignature},
      {"unknown algorithm", installer, encode(with_signature_line(signature, 0, "XX")), encode(key),
       SignatureError::kUnsupportedAlgorithm},
      {"unknown algorithm beside the two", installer,
       encode(with_signature_line(signature, 0, "EX")), encode(key),
       SignatureError::kUnsupportedAlgorithm},
      {"algorithm in lower case", installer, encode(with_signature_line(signature, 0, "ed")),
       encode(key), SignatureError::kUnsupportedAlgorithm},
      {"prehashed signature relabelled legacy", installer,
       encode(with_signature_line(signature, 0, "Ed")), encode(key), SignatureError::kBadSignature},
      {"legacy signature relabelled prehashed", installer,
       encode(with_signature_line(legacy, 0, "ED")), encode(key), SignatureError::kBadSignature},
      {"trusted comment tampered", installer,
       encode(join({sig_lines[0], sig_lines[1], sig_lines[2] + " tampered", sig_lines[3]})),
       encode(key), SignatureError::kBadTrustedComment},
      {"legacy: trusted comment tampered", installer,
       encode(join({lines_of(legacy)[0], lines_of(legacy)[1], lines_of(legacy)[2] + "x",
                    lines_of(legacy)[3]})),
       encode(key), SignatureError::kBadTrustedComment},
      {"trusted comment with one UTF-8 letter changed (ü to ý)", installer,
       encode(
           join({lines_of(comment_signature)[0], lines_of(comment_signature)[1],
                 flip_byte(lines_of(comment_signature)[2], 45), lines_of(comment_signature)[3]})),
       encode(key), SignatureError::kBadTrustedComment},
      {"trusted comment of another file swapped in", installer,
       encode(join({sig_lines[0], sig_lines[1], lines_of(empty_signature)[2],
                    lines_of(empty_signature)[3]})),
       encode(key), SignatureError::kBadTrustedComment},
      {"trusted comment emptied", installer,
       encode(join({sig_lines[0], sig_lines[1], "trusted comment: ", sig_lines[3]})), encode(key),
       SignatureError::kBadTrustedComment},
      {"global signature of another signature", installer,
       encode(join({sig_lines[0], sig_lines[1], sig_lines[2], lines_of(legacy)[3]})), encode(key),
       SignatureError::kBadTrustedComment},
      {"trusted comment and global signature of another signature", installer,
       encode(join({sig_lines[0], sig_lines[1], lines_of(legacy)[2], lines_of(legacy)[3]})),
       encode(key), SignatureError::kBadTrustedComment},

      {"signature text empty", installer, "", encode(key), SignatureError::kMalformedSignature},
      {"signature text not base64", installer, "!!!!", encode(key),
       SignatureError::kMalformedSignature},
      {"signature file not base64-wrapped", installer, signature, encode(key),
       SignatureError::kMalformedSignature},
      {"signature text truncated", installer, valid_b64.substr(0, valid_b64.size() - 8),
       encode(key), SignatureError::kMalformedSignature},
      {"signature text cut mid-quantum", installer, valid_b64.substr(0, valid_b64.size() - 1),
       encode(key), SignatureError::kMalformedSignature},
      {"signature text with a line break", installer,
       valid_b64.substr(0, 40) + "\n" + valid_b64.substr(40), encode(key),
       SignatureError::kMalformedSignature},
      {"signature text with a trailing space", installer, valid_b64 + " ", encode(key),
       SignatureError::kMalformedSignature},
      {"signature text with a byte above 0x7f for a slash", installer,
       with_high_byte_for_slash(encode(with_base64_specials)), encode(key),
       SignatureError::kMalformedSignature},
      {"signature text in the URL-safe alphabet", installer,
       encode(with_base64_specials, sodium_base64_VARIANT_URLSAFE), encode(key),
       SignatureError::kMalformedSignature},
      {"signature text without padding", installer,
       encode(no_newline_signature, sodium_base64_VARIANT_ORIGINAL_NO_PADDING), encode(key),
       SignatureError::kMalformedSignature},
      {"extra line", installer, encode(signature + "more\n"), encode(key),
       SignatureError::kMalformedSignature},
      {"extra empty line", installer, encode(signature + "\n"), encode(key),
       SignatureError::kMalformedSignature},
      {"three lines", installer, encode(join({sig_lines[0], sig_lines[1], sig_lines[2]})),
       encode(key), SignatureError::kMalformedSignature},
      {"carriage returns", installer,
       encode(sig_lines[0] + "\r\n" + sig_lines[1] + "\r\n" + sig_lines[2] + "\r\n" + sig_lines[3] +
              "\r\n"),
       encode(key), SignatureError::kMalformedSignature},
      {"no untrusted comment prefix", installer,
       encode(join({"comment: x", sig_lines[1], sig_lines[2], sig_lines[3]})), encode(key),
       SignatureError::kMalformedSignature},
      {"trusted comment prefix in capitals", installer,
       encode(join({sig_lines[0], sig_lines[1], "Trusted comment: " + sig_lines[2].substr(17),
                    sig_lines[3]})),
       encode(key), SignatureError::kMalformedSignature},
      {"signature line with a space", installer,
       encode(join({sig_lines[0], sig_lines[1] + " ", sig_lines[2], sig_lines[3]})), encode(key),
       SignatureError::kMalformedSignature},
      {"signature line a byte short", installer,
       encode(join(
           {sig_lines[0], encode(decode(sig_lines[1]).substr(0, 73)), sig_lines[2], sig_lines[3]})),
       encode(key), SignatureError::kMalformedSignature},
      {"signature line a byte long", installer,
       encode(join({sig_lines[0], encode(decode(sig_lines[1]) + "x"), sig_lines[2], sig_lines[3]})),
       encode(key), SignatureError::kMalformedSignature},
      {"global signature a byte short", installer,
       encode(join(
           {sig_lines[0], sig_lines[1], sig_lines[2], encode(decode(sig_lines[3]).substr(0, 63))})),
       encode(key), SignatureError::kMalformedSignature},
      {"lines swapped", installer,
       encode(join({sig_lines[0], sig_lines[3], sig_lines[2], sig_lines[1]})), encode(key),
       SignatureError::kMalformedSignature},

      {"key text empty", installer, valid_b64, "", SignatureError::kMalformedPublicKey},
      {"key line alone", installer, valid_b64, encode(key_lines[1]),
       SignatureError::kMalformedPublicKey},
      {"key as bare base64 line", installer, valid_b64, key_lines[1],
       SignatureError::kMalformedPublicKey},
      {"key file with an extra line", installer, valid_b64, encode(key + "x\n"),
       SignatureError::kMalformedPublicKey},
      {"key algorithm not Ed", installer, valid_b64,
       encode(join({key_lines[0], encode("ED" + decode(key_lines[1]).substr(2))})),
       SignatureError::kMalformedPublicKey},
      {"key line a byte short", installer, valid_b64,
       encode(join({key_lines[0], encode(decode(key_lines[1]).substr(0, 41))})),
       SignatureError::kMalformedPublicKey},
      {"key without comment prefix", installer, valid_b64,
       encode(join({"minisign public key", key_lines[1]})), SignatureError::kMalformedPublicKey},
  };
  for (const Row& row : rows) {
    // The updater's way (digest made while the bytes arrived) and the one that hashes itself
    // must agree on every row.
    const auto file = bytes_of(row.file);
    // A braced list behind auto is an initializer_list; its two results live as long as the
    // variable, so the loop below may refer to them.
    const auto results = {
        verify_minisign(file, row.signature_b64, row.key_b64),
        verify_minisign(file, one_shot_digest(file), row.signature_b64, row.key_b64)};
    for (const auto& result : results) EXPECT_EQ(refusal(result), row.error) << row.name;
  }
}

// The updater hands over the digest it made while the bytes arrived: a prehashed signature is
// checked against that digest alone, a legacy one against the file alone.
TEST_F(Minisign, TheDigestServesPrehashedSignaturesAndTheFileLegacyOnes) {
  const auto file = bytes_of(installer);
  // Differs from the installer in its first byte only, so it has the same length and a different
  // digest.
  const std::string changed = flip_byte(installer, 0);
  struct Row {
    const char* name;
    std::span<const std::uint8_t> file;
    // Given separately from the file so that the two can disagree, which the three-argument form
    // of verify_minisign cannot express.
    Digest digest;
    std::string signature;
    std::optional<SignatureError> error;
  };
  // In the row where the changed file verifies, the digest decides alone, so a caller has to make
  // it from the very bytes it will go on to use. In the last row the digest is that of the
  // unchanged installer: a verifier that looked at it for a legacy signature would accept, and the
  // expected refusal shows that it looks at the file.
  const Row rows[] = {
      {"prehashed: file and digest agree", file, one_shot_digest(file), signature, std::nullopt},
      {"prehashed: the digest of another file", file, one_shot_digest(bytes_of(changed)), signature,
       SignatureError::kBadSignature},
      {"prehashed: a digest of zeros", file, Digest{}, signature, SignatureError::kBadSignature},
      {"prehashed: right digest, file not read", bytes_of(changed), one_shot_digest(file),
       signature, std::nullopt},
      {"legacy: file and digest agree", file, one_shot_digest(file), legacy, std::nullopt},
      {"legacy: right file, digest not used", file, Digest{}, legacy, std::nullopt},
      {"legacy: changed file, its digest given", bytes_of(changed), one_shot_digest(file), legacy,
       SignatureError::kBadSignature},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(refusal(verify_minisign(row.file, row.digest, encode(row.signature), encode(key))),
              row.error)
        << row.name;
  }
}

// Compares the parsed fields with the fixture's text, cut up here by position, and with ids
// written out by hand, so that the parser is not measured against itself.
TEST_F(Minisign, ReadersGiveTheFieldsTheToolWrote) {
  // The tool names the key id in the public key's comment as a hexadecimal number whose bytes are
  // stored the other way round: a reading independent of the base64 line.
  struct KeyRow {
    std::string file;
    const char* key_id_hex;  // as bytes in file order
  };
  const KeyRow keys[] = {
      {key, "ef5147cf2c8e856a"}, {other_key, "cffe489bb7fa683b"}, {third_key, "3a5a4836c0b97792"}};
  for (const KeyRow& row : keys) {
    const auto parsed = parse_public_key(row.file);
    ASSERT_TRUE(parsed.has_value()) << row.file;
    EXPECT_EQ(hex(parsed->key_id), row.key_id_hex);
    // The id is the last 16 characters of the comment line, two for each of its eight bytes.
    std::string comment_id = lines_of(row.file)[0].substr(lines_of(row.file)[0].size() - 16);
    std::string reversed;
    // Inserting each pair at the front reverses the bytes but not the digits within a byte: a
    // comment ending in 6A858E2CCF4751EF becomes EF5147CF2C8E856A, the order in the key line.
    for (std::size_t i = 0; i < 16; i += 2) reversed.insert(0, comment_id.substr(i, 2));
    // hex() writes lower case, so the comment's digits are brought to the same form. The cast to
    // unsigned char is needed because tolower is undefined for negative values.
    for (char& c : reversed) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(hex(parsed->key_id), reversed);
    // 19 is the length of "untrusted comment: " with its space; the parsed comment comes without
    // that prefix.
    EXPECT_EQ(parsed->untrusted_comment, lines_of(row.file)[0].substr(19));
    // Skips two bytes of algorithm and eight of key id, which leaves the 32 bytes of the key
    // itself.
    EXPECT_EQ(hex(parsed->key), hex(bytes_of(decode(lines_of(row.file)[1]).substr(10))));
  }

  struct SignatureRow {
    std::string file;
    SignatureAlgorithm algorithm;
    const char* key_id_hex;
    const char* trusted_comment;
  };
  // The last comment contains the words of the prefix a second time, so only the first occurrence
  // may be removed. It ends in a backslash followed by "x00" as plain characters, which must not
  // be turned into a NUL. Its literal is split before the "e" because that letter would otherwise
  // join the hexadecimal escape.
  const SignatureRow signatures[] = {
      {signature, SignatureAlgorithm::kPrehashed, "ef5147cf2c8e856a", "file:demo-installer.bin"},
      {legacy, SignatureAlgorithm::kLegacy, "ef5147cf2c8e856a", "file:demo-installer.bin legacy"},
      {third_legacy, SignatureAlgorithm::kLegacy, "3a5a4836c0b97792",
       "file:demo-installer.bin legacy third key"},
      {comment_signature, SignatureAlgorithm::kPrehashed, "ef5147cf2c8e856a",
       "file:demo-installer.bin  Gr\xc3\xbc\xc3\x9f"
       "e, \xe2\x98\x83: trusted comment: \\x00"},
  };
  for (const SignatureRow& row : signatures) {
    const auto parsed = parse_signature(row.file);
    ASSERT_TRUE(parsed.has_value()) << row.file;
    EXPECT_EQ(parsed->algorithm, row.algorithm) << row.file;
    EXPECT_EQ(hex(parsed->key_id), row.key_id_hex) << row.file;
    EXPECT_EQ(parsed->trusted_comment, row.trusted_comment);
    EXPECT_EQ(parsed->untrusted_comment, "signature from minisign secret key");
    // The same offset as in the key line; here 64 bytes of signature follow it. The global
    // signature below has a line of its own with nothing before it.
    EXPECT_EQ(hex(parsed->signature), hex(bytes_of(decode(lines_of(row.file)[1]).substr(10))));
    EXPECT_EQ(hex(parsed->global_signature), hex(bytes_of(decode(lines_of(row.file)[3]))));
  }
}

// Both readers are strict about the number of lines, line ends, prefixes, base64 form and field
// lengths. Each broken file is also put through verify_minisign, which has to report the same
// error as the reader did.
TEST_F(Minisign, ReadersRefuseAnythingButTheExactFormat) {
  const auto k = lines_of(key);
  const auto s = lines_of(signature);
  // The decoded lines, 42 bytes for the key and 74 for the signature, from which rows make lines a
  // byte short or long or with another algorithm.
  const std::string key_raw = decode(k[1]);
  const std::string sig_raw = decode(s[1]);
  struct Row {
    const char* name;
    // Since an empty string stands for the valid file here, the rows for an empty file use a
    // single line feed. A row sets one of the two fields; filling both would break the expectation
    // worked out below.
    std::string key_file;        // empty: the valid key
    std::string signature_file;  // empty: the valid signature
  };
  // Each row breaks one of the two files; the other stays valid.
  const Row rows[] = {
      {"key: empty", "\n", ""},
      {"key: only the comment", k[0] + "\n", ""},
      {"key: only the key line", k[1] + "\n", ""},
      {"key: an extra line", join({k[0], k[1], ""}), ""},
      {"key: a blank line between", join({k[0], "", k[1]}), ""},
      {"key: CR LF line ends", k[0] + "\r\n" + k[1] + "\r\n", ""},
      {"key: CR alone ends the comment", k[0] + "\r" + k[1] + "\n", ""},
      {"key: a NUL in the comment", join({k[0] + std::string(1, '\0'), k[1]}), ""},
      {"key: comment prefix without its space", join({"untrusted comment:x", k[1]}), ""},
      {"key: base64 with a character outside the alphabet", join({k[0], "*" + k[1].substr(1)}), ""},
      {"key: padding after a whole line", join({k[0], k[1] + "="}), ""},
      {"key: base64 with a space", join({k[0], " " + k[1]}), ""},
      {"key: a byte short", join({k[0], encode(key_raw.substr(0, 41))}), ""},
      {"key: a byte above 0x7f for a slash",
       join({k[0], with_high_byte_for_slash(lines_of(other_key)[1])}), ""},
      {"key: a byte long", join({k[0], encode(key_raw + "x")}), ""},
      {"key: algorithm ED", join({k[0], encode("ED" + key_raw.substr(2))}), ""},
      {"key: algorithm EX", join({k[0], encode("EX" + key_raw.substr(2))}), ""},
      {"signature: empty", "", "\n"},
      {"signature: without the trusted comment", "", join({s[0], s[1], s[3]})},
      {"signature: five lines", "", join({s[0], s[1], s[2], s[3], s[3]})},
      {"signature: without the untrusted comment", "", join({s[1], s[2], s[3]})},
      {"signature: without the global signature", "", join({s[0], s[1], s[2]})},
      {"signature: CR LF line ends", "",
       s[0] + "\r\n" + s[1] + "\r\n" + s[2] + "\r\n" + s[3] + "\r\n"},
      {"signature: CR in the trusted comment", "", join({s[0], s[1], s[2] + "\r", s[3]})},
      {"signature: NUL in the trusted comment", "",
       join({s[0], s[1], s[2] + std::string(1, '\0'), s[3]})},
      {"signature: trusted comment prefix without its space", "",
       join({s[0], s[1], "trusted comment:" + s[2].substr(17), s[3]})},
      {"signature: base64 without padding", "",
       join({s[0], encode(sig_raw, sodium_base64_VARIANT_ORIGINAL_NO_PADDING), s[2], s[3]})},
      {"signature: non-zero bits before the padding", "",
       join({s[0], with_trailing_bits(s[1]), s[2], s[3]})},
      {"signature: global signature with non-zero bits before the padding", "",
       join({s[0], s[1], s[2], with_trailing_bits(s[3])})},
      {"signature: a byte above 0x7f for a slash", "",
       join({s[0], with_high_byte_for_slash(s[1]), s[2], s[3]})},
      {"signature: global signature with a byte above 0x7f for a slash", "",
       join({s[0], s[1], s[2], with_high_byte_for_slash(s[3])})},
      {"signature: URL-safe base64", "",
       join({s[0], encode(sig_raw, sodium_base64_VARIANT_URLSAFE), s[2], s[3]})},
      {"signature: base64 in two lines", "",
       join({s[0], s[1].substr(0, 40), s[1].substr(40), s[2], s[3]})},
      {"signature: line a byte short", "", join({s[0], encode(sig_raw.substr(0, 73)), s[2], s[3]})},
      {"signature: line of the key's length", "",
       join({s[0], encode(sig_raw.substr(0, 42)), s[2], s[3]})},
      {"signature: global signature a byte long", "",
       join({s[0], s[1], s[2], encode(decode(s[3]) + "x")})},
      {"signature: global signature not base64", "",
       join({s[0], s[1], s[2], "-" + s[3].substr(1)})},
  };
  for (const Row& row : rows) {
    const std::string& key_file = row.key_file.empty() ? key : row.key_file;
    const std::string& signature_file = row.signature_file.empty() ? signature : row.signature_file;
    // The error follows from which field the row filled, so the table needs no column for it.
    const auto expected = row.key_file.empty() ? SignatureError::kMalformedSignature
                                               : SignatureError::kMalformedPublicKey;
    const auto parsed_key = parse_public_key(key_file);
    const auto parsed_signature = parse_signature(signature_file);
    // The untouched file of the row reads; the broken one does not.
    EXPECT_EQ(parsed_key.has_value(), row.key_file.empty()) << row.name;
    // The untouched signature file must still be read when the key is the broken one: a row where
    // both fail would not show which file was to blame.
    EXPECT_EQ(parsed_signature.has_value(), row.signature_file.empty()) << row.name;
    if (!parsed_key) {
      EXPECT_EQ(parsed_key.error(), expected) << row.name;
    }
    if (!parsed_signature) {
      EXPECT_EQ(parsed_signature.error(), expected) << row.name;
    }
    // The files are wrapped in correct base64 here, so the refusal comes from the inner format and
    // not from the outer layer.
    const auto verified =
        verify_minisign(bytes_of(installer), encode(signature_file), encode(key_file));
    ASSERT_FALSE(verified.has_value()) << row.name;
    EXPECT_EQ(verified.error(), expected) << row.name;
  }
}

// A file of 300,001 bytes that repeats no 128-byte block, so a chunk dropped, doubled or
// reordered changes the digest.
std::string patterned_bytes() {
  // 300,001 is 2343 blocks of 128 bytes and 97 bytes more, so the last block is a partial one.
  std::string out(300'001, '\0');
  // Has to be non-zero: shifts and exclusive-ors of zero give zero for ever. The fixed start makes
  // the bytes the same on every run.
  std::uint32_t state = 2463534242u;
  for (char& c : out) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    c = static_cast<char>(state & 0xff);
  }
  return out;
}

// The incremental FileDigest must agree with the one-shot hash however the bytes are cut up,
// including empty updates and cuts on, before and after a block's edge. It uses no Minisign
// fixture, so the installer is read here directly.
TEST(FileDigest, EqualsTheOneShotDigestWhateverTheChunking) {
  const std::string big = patterned_bytes();
  const std::string installer = test_support::read_file(kDir + "demo-installer.bin");
  // With an empty installer its rows would pass while testing nothing but the empty file again.
  ASSERT_FALSE(installer.empty());
  struct Row {
    const char* name;
    std::string file;
    // An empty list means update is never called, which differs from a list with one 0. For a file
    // with content at least one size has to be non-zero, or the loop below would never end.
    std::vector<std::size_t> chunks;  // sizes, repeated until the file ends; 0 feeds nothing
  };
  const Row rows[] = {
      {"empty file, no update", "", {}},
      {"empty file, one empty update", "", {0}},
      {"installer in one go", installer, {installer.size()}},
      {"installer a byte at a time", installer, {1}},
      {"installer with empty updates between", installer, {0, 3, 0, 0, 5}},
      {"large file in one go", big, {big.size()}},
      {"large file by BLAKE2b blocks", big, {128}},
      {"large file a byte either side of a block", big, {127, 129}},
      {"large file in odd pieces", big, {1, 7, 64, 255, 256, 1000, 4093}},
      {"large file as a transfer delivers it", big, {16384}},
      {"large file, all but its last byte, then that byte", big, {big.size() - 1, 1}},
  };
  for (const Row& row : rows) {
    FileDigest digest;
    const auto bytes = bytes_of(row.file);
    if (!row.chunks.empty()) {
      std::size_t offset = 0;
      std::size_t next = 0;
      // The body runs before the condition is tested, so an empty file with the list {0} still
      // gets its one empty update.
      do {
        // Sizes are taken in turn and start over at the end of the list; the last one is cut to
        // what is left. With {127, 129} the large file takes 1171 pairs of 256 bytes, then 127,
        // then 98 in place of 129.
        const std::size_t size =
            std::min(row.chunks[next++ % row.chunks.size()], bytes.size() - offset);
        digest.update(bytes.subspan(offset, size));
        offset += size;
      } while (offset < bytes.size());
    }
    EXPECT_EQ(hex(digest.finish()), hex(one_shot_digest(bytes))) << row.name;
  }
}

// The chunking test compares two uses of BLAKE2b from one library; published values show that the
// algorithm, its output length and the lack of a key are right as well.
TEST(FileDigest, IsBlake2b512) {
  // BLAKE2b-512 test values (RFC 7693, appendix A, and of the empty input).
  struct Row {
    std::string input;
    const char* digest;
  };
  // Adjacent literals are joined, so each row holds one digest of 128 hexadecimal digits, which is
  // 64 bytes.
  const Row rows[] = {
      {"abc",
       "ba80a53f981c4d0d6a2797b69f12f6e94c212f14685ac4b74b12bb6fdbffa2d17d87c5392aab792dc252d5de453"
       "3"
       "cc9518d38aa8dbf1925ab92386edd4009923"},
      {"",
       "786a02f742015903c6c6fd852552d272912f4740e15847618a86e217f71f5419d25e1031afee585313896444934"
       "e"
       "b04b903a685b1448b755d56f701afe9be2ce"},
  };
  for (const Row& row : rows) {
    FileDigest digest;
    digest.update(bytes_of(row.input));
    EXPECT_EQ(hex(digest.finish()), row.digest) << row.input;
  }
}

// GoogleTest runs suites whose names end in DeathTest before the others. Each statement below runs
// in a child process, so the crash does not end the test program.
TEST(FileDigestDeathTest, ASpentDigestTakesNoMore) {
  // The empty pattern matches any error output, so the test asks only that the process dies and
  // not for a message. The first finish() must succeed; it is the later use that has to end the
  // program, rather than return a digest over part of the data.
  EXPECT_DEATH(
      {
        FileDigest digest;
        (void)digest.finish();
        digest.update(bytes_of("x"));
      },
      "");
  // A second finish() is refused in the same way as a late update, so a digest object serves one
  // file and cannot be reused.
  EXPECT_DEATH(
      {
        FileDigest digest;
        (void)digest.finish();
        (void)digest.finish();
      },
      "");
}

}  // namespace
}  // namespace morvane::updates
