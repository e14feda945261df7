// The channel tool's verdicts, in memory: every mistake a workspace team can make when it publishes
// a pilot channel is refused, with its reason, and what it writes passes the program's own check.
#include "channel.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "secret_key.hpp"
#include "updates/minisign.hpp"

namespace morvane::channel {
namespace {

// Has no trailing slash, because a row below expects an origin that ends in one to be refused.
constexpr std::string_view kOrigin = "https://workspace.morvane.test";
// Handed to make_channel in place of the present time, so that no verdict depends on the clock.
constexpr std::int64_t kTimestamp = 1797295348;

// Does one read of at most 4096 bytes and trims the buffer to what arrived. A file that cannot be
// opened therefore gives an empty string, and a longer fixture would be cut off.
std::string read_fixture(std::string_view name) {
  std::ifstream in(std::string(MORVANE_FIXTURES) + "/update-channel/" + std::string(name),
                   std::ios::binary);
  std::string text(4096, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  return text;
}

// Copies characters one for one, so a NUL inside a view of explicit length is kept.
Bytes bytes_of(std::string_view text) {
  return {text.begin(), text.end()};
}

// The public half is the base64 of the whole public key file, comment line included, so it holds
// base64 within base64. Audience takes it in that form.
struct KeyPair {
  SecretKey secret;
  std::string public_b64;
};

// The secret key is parsed without a password, while the public key file is encoded as it stands.
// Inputs signs with the one and checks against the other, so the two fixtures must belong
// together.
KeyPair demo_keys() {
  auto secret = parse_secret_key(read_fixture("demo-channel.key"), std::nullopt);
  EXPECT_TRUE(secret.has_value());
  return {*secret, to_base64(read_fixture("demo-channel.pub"))};
}

// A key pair of another build, in minisign's formats.
KeyPair other_keys() {
  // sodium_init gives 0 the first time, 1 when the library is already set up and -1 on failure, so
  // a later call must pass too.
  EXPECT_GE(sodium_init(), 0);
  KeyPair pair;
  std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> public_key{};
  // A real signing pair: what it signs does verify under its own public key, so the rows that use
  // it are refused for the key and not for a broken signature.
  crypto_sign_keypair(public_key.data(), pair.secret.secret.data());
  randombytes_buf(pair.secret.key_id.data(), pair.secret.key_id.size());
  // The key line is two letters, the 8-byte key id and the 32-byte public key: 42 bytes, which
  // base64 turns into 56 characters. The order matters, as a reader finds the id and the key by
  // position.
  Bytes line{'E', 'd'};
  line.insert(line.end(), pair.secret.key_id.begin(), pair.secret.key_id.end());
  line.insert(line.end(), public_key.begin(), public_key.end());
  // The finished file text is encoded once more, to match what demo_keys makes of its fixture.
  pair.public_b64 = to_base64("untrusted comment: minisign public key " +
                              key_id_text(pair.secret.key_id) + "\n" + to_base64(line) + "\n");
  return pair;
}

// The length is given because the fourth byte is NUL: a view of the bare literal would end after
// three bytes.
const Bytes kSetupProgram = bytes_of(std::string_view("MZ\x90\0 setup program\xff", 20));
const Bytes kPackage = bytes_of("!<arch>\ndebian-binary   a package");

// A release that passes as it stands, offering 0.1.2 to builds that have 0.1.1. Each table row
// spoils a fresh copy, so a refusal can be put down to that row's change.
struct Inputs {
  Release release{"0.1.2",
                  "Pilot release.",
                  "2026-12-20T09:00:00Z",
                  "",
                  Installer{"Morvane_0.1.2_x64-setup.exe", kSetupProgram},
                  Installer{"morvane-desktop_0.1.2_amd64.deb", kPackage}};
  // Must stay above the audience, whose initializer copies the public half; members are
  // initialized in the order they are declared.
  KeyPair keys = demo_keys();
  Audience audience{std::string(kOrigin), keys.public_b64, "0.1.1", true};
};

// The signing key and the audience's public key are passed separately, so a row can change one and
// leave the other as it was.
std::expected<Channel, std::string> make(const Inputs& inputs) {
  return make_channel(inputs.release, inputs.keys.secret, inputs.audience, kTimestamp);
}

// The channel as a server would serve it: its files by their path under the origin.
struct Served {
  std::string manifest;
  std::map<std::string, Bytes, std::less<>> files;

  // A channel file's path is relative to the channel's folder: "pilot/a.exe" is stored as
  // "/desktop-updates/pilot/a.exe", the path part of its URL.
  explicit Served(const Channel& channel) : manifest(channel.manifest) {
    for (const auto& file : channel.files) files["/desktop-updates/" + file.path] = file.bytes;
  }
  // The returned function keeps a pointer to this object and reads the files when it is called. It
  // sees changes made after it was handed out, and must not outlive the object.
  [[nodiscard]] Lookup lookup() const {
    return [this](std::string_view path) -> std::optional<Bytes> {
      const auto found = files.find(path);
      if (found == files.end()) return std::nullopt;
      return found->second;
    };
  }
  // Replaces the first occurrence of `from` in the manifest.
  void edit(std::string_view from, std::string_view to) {
    const auto at = manifest.find(from);
    // A row whose text is no longer in the manifest fails here instead of checking an unchanged
    // channel. The assertion leaves only this function, so the caller's loop still goes on.
    ASSERT_NE(at, std::string::npos) << from;
    manifest.replace(at, from.size(), to);
  }
  // Encodes the whole .minisig text, which is how the manifest carries a signature; edit() can
  // therefore find the result there. It reads the published file, not the manifest, so a manifest
  // already edited does not change the answer.
  [[nodiscard]] std::string signature_of(std::string_view name) const {
    const Bytes& text = files.at("/desktop-updates/pilot/" + std::string(name) + ".minisig");
    return to_base64(std::span<const std::uint8_t>(text));
  }
};

TEST(ChannelTool, WritesAChannelEveryBuildTakes) {
  const Inputs inputs;
  const auto channel = make(inputs);
  ASSERT_TRUE(channel.has_value()) << channel.error();
  const Served served(*channel);
  // The same check is run on altered channels further down; passing here shows that their refusals
  // come from the alteration.
  EXPECT_TRUE(check_channel(served.manifest, served.lookup(), inputs.audience).has_value());
  // Each installer is published beside its minisign signature, under the pilot folder.
  for (const auto* path : {"/desktop-updates/pilot/Morvane_0.1.2_x64-setup.exe",
                           "/desktop-updates/pilot/morvane-desktop_0.1.2_amd64.deb"}) {
    ASSERT_TRUE(served.files.contains(path)) << path;
    // Verified directly with the updater's own function as well, so the test does not rest on
    // check_channel alone.
    const Bytes& signature = served.files.at(std::string(path) + ".minisig");
    EXPECT_TRUE(updates::verify_minisign(served.files.at(path),
                                         std::string(to_base64(std::span(signature))),
                                         inputs.audience.public_key_b64)
                    .has_value())
        << path;
  }
  // The date must appear in the manifest exactly as the release gave it.
  EXPECT_NE(channel->manifest.find("\"pub_date\": \"2026-12-20T09:00:00Z\""), std::string::npos);
  EXPECT_NE(
      channel->manifest.find("\"url\": \"https://workspace.morvane.test/desktop-updates/pilot/"
                             "Morvane_0.1.2_x64-setup.exe\""),
      std::string::npos);
}

TEST(ChannelTool, AChannelWithoutALinuxPackageIsNoUpdateForLinux) {
  Inputs inputs;
  inputs.release.linux.reset();
  const auto channel = make(inputs);
  ASSERT_TRUE(channel.has_value()) << channel.error();
  // Looks for the bare word anywhere in the manifest, so the notes and the Windows file name in
  // Inputs must not contain it.
  EXPECT_EQ(channel->manifest.find("linux"), std::string::npos);
}

TEST(ChannelTool, InstallersMayBePublishedInAFolderUnderThePilotFolder) {
  Inputs inputs;
  // The part of the URL after /desktop-updates/ becomes the file's path, so this folder gives
  // "pilot/0.1.2/" followed by the file name.
  inputs.release.base_url = "https://workspace.morvane.test/desktop-updates/pilot/0.1.2/";
  const auto channel = make(inputs);
  ASSERT_TRUE(channel.has_value()) << channel.error();
  // Relies on the Windows installer being first in the list of files.
  EXPECT_EQ(channel->files.front().path, "pilot/0.1.2/Morvane_0.1.2_x64-setup.exe");
}

// The mistake is applied to a fresh Inputs before the channel is made.
struct MakeRow {
  const char* name;
  std::function<void(Inputs&)> mistake;
  const char* reason;  // a part of the refusal that names the mistake
};

TEST(ChannelTool, RefusesToMakeAChannelABuildWouldRefuse) {
  // Made outside the table because a row captures it by reference; it has to live until the loop
  // has run.
  const KeyPair other = other_keys();
  const std::vector<MakeRow> rows{
      {"a downgrade", [](Inputs& in) { in.audience.installed_version = "0.2.0"; },
       "version 0.1.2 is not newer than the installed 0.2.0"},
      {"the installed version again", [](Inputs& in) { in.audience.installed_version = "0.1.2"; },
       "is not newer than the installed 0.1.2"},
      {"a Windows name without the version",
       [](Inputs& in) { in.release.windows->file_name = "Morvane_x64-setup.exe"; },
       "\"Morvane_x64-setup.exe\" carries no version"},
      {"a Linux name without the version",
       [](Inputs& in) { in.release.linux->file_name = "morvane-desktop_amd64.deb"; },
       "\"morvane-desktop_amd64.deb\" carries no version"},
      {"a name of another version",
       [](Inputs& in) { in.release.windows->file_name = "Morvane_0.1.1_x64-setup.exe"; },
       "the signature names \"Morvane_0.1.1_x64-setup.exe\", but the channel offers "
       "\"Morvane_0.1.1_x64-setup.exe\" as version 0.1.2"},
      {"a URL outside the pilot folder",
       [](Inputs& in) { in.release.base_url = "https://workspace.morvane.test/desktop-updates/"; },
       "is outside the pilot folder /desktop-updates/pilot/"},
      {"a URL outside the channel's folder",
       [](Inputs& in) { in.release.base_url = "https://workspace.morvane.test/downloads/"; },
       "is outside the pilot folder"},
      {"a URL on another host",
       [](Inputs& in) { in.release.base_url = "https://cdn.morvane.test/desktop-updates/pilot/"; },
       "is not on the workspace origin https://workspace.morvane.test"},
      {"a URL on another port",
       [](Inputs& in) {
         // The host is the right one and only the port differs, so comparing host names alone
         // would let this through.
         in.release.base_url = "https://workspace.morvane.test:8443/desktop-updates/pilot/";
       },
       "is not on the workspace origin"},
      {"a URL with an escaped separator",
       [](Inputs& in) {
         // Written with a capital F but reported as %2f, so the expected reason is in lower case.
         in.release.base_url = "https://workspace.morvane.test/desktop-updates%2Fpilot/";
       },
       "holds an escaped \".\", \"/\" or \"\\\" (%2f)"},
      {"a URL with an escaped dot",
       [](Inputs& in) {
         // Decoded, the last folder would be "..", which leads out of the pilot folder although
         // the text starts with the right prefix.
         in.release.base_url = "https://workspace.morvane.test/desktop-updates/pilot/%2E%2E/";
       },
       "(%2e)"},
      {"a Linux entry without _amd64.deb",
       [](Inputs& in) { in.release.linux->file_name = "morvane-desktop_0.1.2_x86_64.AppImage"; },
       "the Linux program's entry \"https://workspace.morvane.test/desktop-updates/pilot/"
       "morvane-desktop_0.1.2_x86_64.AppImage\" does not end in _amd64.deb; the Linux program "
       "would say \"Update download location is not trusted.\""},
      {"a Windows Installer package for the setup program",
       [](Inputs& in) { in.release.windows->file_name = "Morvane_0.1.2_x64.msi"; },
       "does not end in _x64-setup.exe"},
      {"a secret key of another build", [&other](Inputs& in) { in.keys.secret = other.secret; },
       "is not the one whose public key the builds carry"},
      {"the demo key for a release", [](Inputs& in) { in.audience.demo = false; },
       "the public key is the demo channel's key, which a release build refuses"},
      {"no Windows setup program", [](Inputs& in) { in.release.windows.reset(); },
       "no Windows setup program"},
      {"a Windows entry that is no setup program",
       [](Inputs& in) { in.release.windows->bytes = bytes_of("#!/bin/sh\nexit 0\n"); },
       "Morvane_0.1.2_x64-setup.exe is not a Windows setup program"},
      {"a Linux entry that is no Debian package",
       [](Inputs& in) { in.release.linux->bytes = kSetupProgram; },
       "morvane-desktop_0.1.2_amd64.deb is not a Debian package"},
      {"a version that is not a semantic version",
       [](Inputs& in) { in.release.version = "0.1.2.1"; },
       "would refuse pilot.json: its \"version\" is not a semantic version"},
      {"a date that is not RFC 3339", [](Inputs& in) { in.release.pub_date = "20 Dec 2026"; },
       "is not an RFC 3339 date-time"},
      {"an origin with a trailing slash",
       [](Inputs& in) { in.audience.workspace_origin = "https://workspace.morvane.test/"; },
       "is not https://HOST"},
      {"a plain-HTTP origin",
       [](Inputs& in) { in.audience.workspace_origin = "http://workspace.morvane.test"; },
       "is not https://HOST"},
      {"an installed version that is not one",
       [](Inputs& in) { in.audience.installed_version = "v0.1.1"; },
       "the installed version \"v0.1.1\" is not a semantic version"},
      {"a file name with a path",
       [](Inputs& in) { in.release.windows->file_name = "x/Morvane_0.1.2_x64-setup.exe"; },
       "is not a file name"},
  };
  for (const auto& row : rows) {
    Inputs inputs;
    row.mistake(inputs);
    const auto channel = make(inputs);
    // Has to stop the test, as error() may only be read when there is no channel. The reason is
    // compared as well, so that a row refused for some other mistake does not pass.
    ASSERT_FALSE(channel.has_value()) << row.name;
    EXPECT_NE(channel.error().find(row.reason), std::string::npos)
        << row.name << ": " << channel.error();
  }
}

// Here the mistake is made after a good channel was written, either in what is served or in the
// build that reads it.
struct CheckRow {
  const char* name;
  std::function<void(Served&, Audience&)> mistake;
  const char* reason;
};

TEST(ChannelTool, RefusesAChannelMadeByHandThatABuildWouldRefuse) {
  const KeyPair demo = demo_keys();
  const KeyPair other = other_keys();
  // Static, so the lambdas below can use it without capturing it.
  static constexpr std::string_view kSetup = "Morvane_0.1.2_x64-setup.exe";
  // Signs the served setup program again with a chosen key and comment, and swaps the result into
  // the manifest only; the .minisig file keeps the first signature. With the demo key the new
  // signature is valid, which leaves the comment as the only thing to refuse.
  const auto resign = [](Served& served, const KeyPair& keys, std::string_view comment) {
    // The first signature is needed as the text to search for in the manifest.
    const std::string old = served.signature_of(kSetup);
    const std::string signature = sign_file(
        keys.secret, served.files.at("/desktop-updates/pilot/" + std::string(kSetup)), comment);
    served.edit(old, to_base64(signature));
  };
  const std::vector<CheckRow> rows{
      {"a trusted comment of its own",
       [&](Served& s, Audience&) { resign(s, demo, "pilot build 0.1.2"); },
       "the trusted comment \"pilot build 0.1.2\" names no file"},
      {"a signature naming another file",
       [&](Served& s, Audience&) {
         // Right key and right bytes, but the signed name is that of 0.1.0: an older installer's
         // signature must not pass for the new version.
         resign(s, demo, channel_trusted_comment(kTimestamp, "Morvane_0.1.0_x64-setup.exe"));
       },
       "the signature names \"Morvane_0.1.0_x64-setup.exe\""},
      {"a signature naming two files",
       [&](Served& s, Audience&) {
         // The fields of a trusted comment are parted by tabs, so this one holds two file names.
         // The first is the right one, and the signature is still refused.
         resign(s, demo, "file:Morvane_0.1.2_x64-setup.exe\tfile:Morvane_0.1.0_x64-setup.exe");
       },
       "the signature names several files"},
      {"a key of another build",
       [&](Served& s, Audience&) {
         // The comment is the proper one, so that the key alone is at fault.
         resign(s, other, channel_trusted_comment(kTimestamp, std::string(kSetup)));
       },
       "it is signed with another key than the build's"},
      {"the builds of another key",
       [&](Served&, Audience& a) { a.public_key_b64 = other.public_b64; }, "the build's is"},
      {"an installer changed after signing",
       [](Served& s, Audience&) {
         // Flipping one bit of the last byte keeps the length and the leading "MZ", so the file
         // still looks like a setup program and the signature has to catch it.
         s.files.at("/desktop-updates/pilot/Morvane_0.1.2_x64-setup.exe").back() ^= 1;
       },
       "its signature does not verify over the published file"},
      {"an installer not uploaded",
       [](Served& s, Audience&) {
         // The manifest still names the package and its .minisig stays in place; only the package
         // itself is gone.
         s.files.erase("/desktop-updates/pilot/morvane-desktop_0.1.2_amd64.deb");
       },
       "names /desktop-updates/pilot/morvane-desktop_0.1.2_amd64.deb, which the channel does "
       "not hold"},
      {"a manifest without the Windows entry",
       [](Served& s, Audience&) { s.edit("\"windows-x86_64-nsis\"", "\"windows-arm64\""); },
       "the Windows program would refuse pilot.json: \"platforms\" has no entry for it "
       "(\"windows-x86_64-nsis\" or \"windows-x86_64\")"},
      {"a query on the URL",
       [](Served& s, Audience&) { s.edit("x64-setup.exe\"", "x64-setup.exe?v=2\""); },
       "has a query or fragment"},
      {"an escaped separator in the URL",
       [](Served& s, Audience&) { s.edit("/pilot/Morvane", "/pilot/..%2fMorvane"); },
       "holds an escaped"},
      {"a manifest that is not strict JSON",
       [](Served& s, Audience&) { s.edit("\"notes\"", "\"version\": \"9.9.9\", \"notes\""); },
       "is not strict JSON"},
      {"the single-installer form",
       [](Served& s, Audience&) {
         // The URL and signature stand at the top level with no "platforms" at all. The signature
         // is the genuine one, so the form of the manifest is what gets refused.
         s.manifest =
             R"({"version": "0.1.2", "url": "https://workspace.morvane.test/desktop-updates/pilot/Morvane_0.1.2_x64-setup.exe", "signature": ")" +
             s.signature_of(kSetup) + "\"}";
       },
       "pilot.json names one installer for every build"},
  };
  for (const auto& row : rows) {
    const Inputs inputs;
    const auto channel = make(inputs);
    ASSERT_TRUE(channel.has_value()) << channel.error();
    Served served(*channel);
    // A copy, changed after the channel was made: a row can give the reading build another key
    // without affecting the signing.
    Audience audience = inputs.audience;
    row.mistake(served, audience);
    const auto verdict = check_channel(served.manifest, served.lookup(), audience);
    ASSERT_FALSE(verdict.has_value()) << row.name;
    EXPECT_NE(verdict.error().find(row.reason), std::string::npos)
        << row.name << ": " << verdict.error();
  }
}

TEST(SecretKey, ReadsMinisignsKeyAndRefusesADamagedOne) {
  const std::string text = read_fixture("demo-channel.key");
  const auto key = parse_secret_key(text, std::nullopt);
  ASSERT_TRUE(key.has_value());
  // The fixture must be a key without a password, or the parse above with no password would say
  // nothing about the format.
  EXPECT_FALSE(is_password_protected(text));
  // Takes the file's text directly, unlike the base64 form that an Audience carries.
  const auto public_key = updates::parse_public_key(read_fixture("demo-channel.pub"));
  ASSERT_TRUE(public_key.has_value());
  EXPECT_EQ(key->key_id, public_key->key_id);
  // The public key obtained from the secret key must equal the one in the separate file, which
  // ties the two fixtures together.
  EXPECT_EQ(key->public_key(), public_key->key);
  EXPECT_EQ(key_id_text(key->key_id), "6A858E2CCF4751EF");

  // One character of the secret key changed: its halves no longer belong together.
  std::string damaged = text;
  // The first line is the comment; the key's base64 starts after its newline.
  const auto line = damaged.find('\n') + 1;
  // Four characters carry three bytes, so character 100 starts byte 75. The 64-byte secret key
  // begins at byte 62 in minisign's layout, and its first 32 bytes reach to byte 93.
  char& c = damaged[line + 100];  // in the seed
  // Picks a letter that differs from the present one and is still base64, so the line decodes to
  // the right length and the key's own consistency has to give it away.
  c = c == 'A' ? 'B' : 'A';
  EXPECT_EQ(parse_secret_key(damaged, std::nullopt).error(), SecretKeyError::kMalformed);
  // A well-formed minisign file of the wrong kind gets the same error as a damaged key.
  EXPECT_EQ(parse_secret_key(read_fixture("demo-channel.pub"), std::nullopt).error(),
            SecretKeyError::kMalformed);
}

}  // namespace
}  // namespace morvane::channel
