// Against signatures made by the minisign tool itself (tests/fixtures/update-channel/README.md),
// altered here the way an attacker or a broken channel could alter them.
#include "updates/minisign.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace morvane::updates {
namespace {

const std::string kDir = std::string(MORVANE_FIXTURES) + "/update-channel/";

std::string read(const std::string& name) {
  EXPECT_TRUE(std::filesystem::is_regular_file(kDir + name)) << name;
  return testing::read_file(kDir + name);
}

std::string encode(std::string_view bytes, int variant = sodium_base64_VARIANT_ORIGINAL) {
  std::string out(sodium_base64_encoded_len(bytes.size(), variant), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), variant);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

std::string decode(std::string_view text) {
  std::string out(text.size(), '\0');
  std::size_t length = 0;
  EXPECT_EQ(
      sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL),
      0);
  out.resize(length);
  return out;
}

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

std::string join(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) out += line + "\n";
  return out;
}

// The signature file with its binary signature line (algorithm, key id, signature) changed.
std::string with_signature_line(const std::string& file, std::size_t offset,
                                std::string_view bytes) {
  auto lines = lines_of(file);
  std::string raw = decode(lines[1]);
  raw.replace(offset, bytes.size(), bytes);
  lines[1] = encode(raw);
  return join(lines);
}

std::string flip_byte(std::string text, std::size_t index) {
  text[index] = static_cast<char>(text[index] ^ 0x01);
  return text;
}

class Minisign : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_GE(sodium_init(), 0); }

  const std::string installer = read("demo-installer.bin");
  const std::string signature = read("demo-installer.bin.minisig");
  const std::string legacy = read("demo-installer.legacy.minisig");
  const std::string other_signature = read("demo-installer.other-key.minisig");
  const std::string key = read("demo-channel.pub");
  const std::string other_key = read("other-channel.pub");
};

std::span<const std::uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST_F(Minisign, TheBuildsDemoKeySettingIsTheFixtureKey) {
  std::string setting = read("../../../cmake/demo-update-key.pub.b64");
  while (!setting.empty() && (setting.back() == '\n')) setting.pop_back();
  EXPECT_EQ(setting.size(), 152u);
  EXPECT_EQ(setting, encode(key));
  EXPECT_TRUE(verify_minisign(bytes_of(installer), encode(signature), setting).has_value());
}

TEST_F(Minisign, VerifiesAndRefuses) {
  std::string no_newline_signature = signature;
  no_newline_signature.pop_back();
  std::string no_newline_key = key;
  no_newline_key.pop_back();
  const auto sig_lines = lines_of(signature);
  const auto key_lines = lines_of(key);
  const std::string key_id = decode(key_lines[1]).substr(2, 8);
  const std::string valid_b64 = encode(signature);
  // Its base64 holds "+" and "/", where the URL-safe alphabet differs; the comment is not signed.
  const std::string with_base64_specials =
      join({"untrusted comment: ~~~???~~~???", sig_lines[1], sig_lines[2], sig_lines[3]});
  ASSERT_NE(encode(with_base64_specials),
            encode(with_base64_specials, sodium_base64_VARIANT_URLSAFE));
  ASSERT_TRUE(verify_minisign(bytes_of(installer), encode(with_base64_specials), encode(key)));
  // Its base64 ends in padding.
  ASSERT_NE(encode(no_newline_signature),
            encode(no_newline_signature, sodium_base64_VARIANT_ORIGINAL_NO_PADDING));

  struct Row {
    const char* name;
    std::string file;
    std::string signature_b64;
    std::string key_b64;
    std::optional<SignatureError> error;  // none: verifies
  };
  const Row rows[] = {
      {"valid", installer, valid_b64, encode(key), std::nullopt},
      {"valid, another key pair", installer, encode(other_signature), encode(other_key),
       std::nullopt},
      {"signature file without its last line break", installer, encode(no_newline_signature),
       encode(key), std::nullopt},
      {"key file without its last line break", installer, valid_b64, encode(no_newline_key),
       std::nullopt},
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
      {"signature by another key", installer, encode(other_signature), encode(key),
       SignatureError::kKeyMismatch},
      {"signature by another key claiming our key id", installer,
       encode(with_signature_line(other_signature, 2, key_id)), encode(key),
       SignatureError::kBadSignature},
      {"wrong key id", installer, encode(with_signature_line(signature, 2, "\x01\x02\x03\x04")),
       encode(key), SignatureError::kKeyMismatch},
      {"signature bytes altered", installer,
       encode(with_signature_line(signature, 40, std::string(1, '\x55'))), encode(key),
       SignatureError::kBadSignature},
      {"legacy signature", installer, encode(legacy), encode(key),
       SignatureError::kUnsupportedAlgorithm},
      {"unknown algorithm", installer, encode(with_signature_line(signature, 0, "XX")), encode(key),
       SignatureError::kMalformedSignature},
      {"trusted comment tampered", installer,
       encode(join({sig_lines[0], sig_lines[1], sig_lines[2] + " tampered", sig_lines[3]})),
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
    const auto result = verify_minisign(bytes_of(row.file), row.signature_b64, row.key_b64);
    if (row.error) {
      ASSERT_FALSE(result.has_value()) << row.name;
      EXPECT_EQ(result.error(), *row.error) << row.name;
    } else {
      EXPECT_TRUE(result.has_value()) << row.name;
    }
  }
}

}  // namespace
}  // namespace morvane::updates
