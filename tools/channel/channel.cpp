/*
 * Judges a pilot update channel with the update code the program itself uses, once for the Windows
 * build and once for the Linux build, and makes new channels that must pass the same judgement.
 * check_channel settles the origin, the key and the installed version first, then hands the same
 * manifest text to check_build for each build. There the manifest's URL leads to a path, the path
 * to bytes through the caller's lookup, and the bytes to the signature, name and file kind checks.
 * make_channel signs and assembles everything in memory and returns it only after check_channel
 * accepts it. Failures travel back as sentences in std::unexpected, and the first one ends the
 * work.
 */
#include "channel.hpp"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <map>
#include <nlohmann/json.hpp>
#include <span>

#include "base/url/url.hpp"
#include "platform/services.hpp"
#include "updates/check.hpp"
#include "updates/date_time.hpp"
#include "updates/install.hpp"
#include "updates/installer_platform.hpp"
#include "updates/manifest.hpp"
#include "updates/minisign.hpp"
#include "updates/signed_name.hpp"
#include "updates/trusted_url.hpp"
#include "updates/version.hpp"

namespace morvane::channel {
namespace {

using Refusal = std::unexpected<std::string>;
using updates::InstallerPlatform;

// Published paths start with this folder, and make_channel cuts it off to get the paths in
// Channel::files. The closing slash matters: without it the relative paths would begin with "/".
constexpr std::string_view kChannelFolder = "/desktop-updates/";

// One build of the program, as a channel meets it.
struct Build {
  // Used as the subject of refusal sentences and with "'s entry" added, so it has to read well in
  // both places.
  std::string_view who;
  // A reference, not a copy: the installer table it is bound to has to outlive the array below.
  const InstallerPlatform& installers;
  platform::InstallerKind kind;
  std::string_view kind_text;
  std::string_view example_name;
};

// The order is relied on: make_channel pairs element 0 with release.windows and element 1 with
// release.linux. check_channel walks the array in the same order, so a fault in both builds is
// reported for Windows.
const std::array<Build, 2> kBuilds{{
    {"the Windows program", updates::kWindowsInstallers,
     platform::InstallerKind::kWindowsExecutable, "a Windows setup program (beginning \"MZ\")",
     "Morvane_VERSION_x64-setup.exe"},
    {"the Linux program", updates::kLinuxInstallers, platform::InstallerKind::kDebianPackage,
     "a Debian package", "morvane-desktop_VERSION_amd64.deb"},
}};

std::string in_quotes(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

// The texts are clauses that check_build puts after "would refuse pilot.json: ", so they start in
// lower case and have no full stop. The switch has no default, which lets a compiler warn when an
// enumerator is added without a text.
std::string_view describe(updates::ManifestError error) {
  using updates::ManifestError;
  switch (error) {
    case ManifestError::kInvalidJson:
      return "it is not strict JSON (a syntax error, bad UTF-8, or a member named twice)";
    case ManifestError::kNotAnObject:
      return "it is not a JSON object";
    case ManifestError::kMissingVersion:
      return "it has no \"version\"";
    case ManifestError::kInvalidVersion:
      return "its \"version\" is not a semantic version (MAJOR.MINOR.PATCH)";
    case ManifestError::kWrongType:
      return "a member has a value of the wrong type";
    case ManifestError::kInvalidPubDate:
      return "its \"pub_date\" is not an RFC 3339 date-time";
    case ManifestError::kNoPlatformEntry:
      return "\"platforms\" has no entry for it";
    case ManifestError::kMissingDownload:
      return "it names no installer";
  }
  // Reached only by a value outside the cases above; it keeps the function from ending without a
  // result.
  return "it cannot be read";
}

// These clauses follow "'s entry: " in check_build, where "it" and "its" mean the manifest's entry
// for that build. For a key mismatch the caller adds both key ids.
std::string_view describe(updates::SignatureError error) {
  using updates::SignatureError;
  switch (error) {
    case SignatureError::kMalformedPublicKey:
      return "the public key is not a minisign public key";
    case SignatureError::kMalformedSignature:
      return "its \"signature\" is not the base64 of a minisign signature file";
    case SignatureError::kUnsupportedAlgorithm:
      return "its signature is of an algorithm the program does not verify";
    case SignatureError::kKeyMismatch:
      return "it is signed with another key than the build's";
    case SignatureError::kBadSignature:
      return "its signature does not verify over the published file";
    case SignatureError::kBadTrustedComment:
      return "its trusted comment does not verify (it was changed after signing)";
    case SignatureError::kCryptoUnavailable:
      return "libsodium could not be initialised to verify it";
  }
  return "its signature does not verify";
}

// Why `url` fails the trust rule, for the refusal: the verdict is trusted_download_location's.
std::string why_untrusted(std::string_view url, std::string_view origin, std::string_view suffix) {
  std::string lowered(url);
  // Only ASCII letters are lowered, without the locale, so that "%2E" and "%2e" are both found by
  // the lower-case search below. The other tests use the URL as it was given.
  std::ranges::transform(lowered, lowered.begin(),
                         [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
  // Tested on the raw text before parsing, since a URL parser may drop tabs and line breaks or
  // read a backslash as a slash, and the real reason would then be lost.
  if (url.find_first_of("\\\t\n\r") != std::string_view::npos) {
    return "holds a backslash, tab or line break";
  }
  for (std::string_view escape : {"%2e", "%2f", "%5c"}) {
    if (lowered.find(escape) != std::string::npos) {
      return "holds an escaped \".\", \"/\" or \"\\\" (" + std::string(escape) +
             "), which a server could decode into another path";
    }
  }
  const auto parsed = base::url::parse(url);
  if (!parsed) return "is not a URL";
  // An exact comparison of text, which works because check_origin has already required the
  // workspace origin to be in the form that origin() produces.
  if (parsed->origin() != origin) return "is not on the workspace origin " + std::string(origin);
  if (!parsed->username.empty() || !parsed->password.empty()) {
    return "carries a user name or password";
  }
  if (parsed->query || parsed->fragment) return "has a query or fragment";
  if (!parsed->path.starts_with(updates::kTrustedInstallerPrefix)) {
    return "is outside the pilot folder " + std::string(updates::kTrustedInstallerPrefix);
  }
  // What remains once the reasons above are ruled out. A rule added to trusted_download_location
  // needs its own test before this line, or its refusals would be reported as a wrong suffix.
  return "does not end in " + std::string(suffix);
}

std::optional<Bytes> decoded_base64(std::string_view text) {
  // Four characters give at most three bytes, and the extra three cover a last group that is not
  // full. For 10 characters the buffer is 10 / 4 * 3 + 3 = 9 bytes, while at most 7 can come out.
  Bytes bytes(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  // The null ignore list means no character is skipped, and the null end pointer makes libsodium
  // fail unless the whole text was decoded. Trailing characters or a line break therefore give
  // nullopt, not a shortened result.
  if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length,
                        nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
    return std::nullopt;
  }
  bytes.resize(length);
  return bytes;
}

// The key id a signature names, for a refusal that says which key signed it.
std::string signing_key_id(std::string_view signature_b64) {
  const auto file = decoded_base64(signature_b64);
  if (!file) return "unknown";
  const auto signature = updates::parse_signature(
      std::string_view(reinterpret_cast<const char*>(file->data()), file->size()));
  return signature ? key_id_text(signature->key_id) : "unknown";
}

std::expected<updates::MinisignPublicKey, std::string> audience_key(const Audience& audience) {
  // The demo key is recognised by its base64 text and turned away before parsing, unless the
  // audience says it is the demo one. Both check_channel and make_channel come through here, so
  // neither can skip the rule.
  if (audience.public_key_b64 == demo_public_key() && !audience.demo) {
    return Refusal(
        "the public key is the demo channel's key, which a release build refuses; it signs only "
        "the demo workspace's channel and the tests' (--demo)");
  }
  auto key = updates::parse_public_key_base64(audience.public_key_b64);
  if (!key) return Refusal("the public key is not the base64 of a minisign public-key file");
  return *key;
}

std::expected<void, std::string> check_origin(std::string_view origin) {
  const auto parsed = base::url::parse(origin);
  if (!parsed || parsed->scheme != "https" || parsed->port || parsed->origin() != origin) {
    return Refusal("the workspace origin " + in_quotes(origin) +
                   " is not https://HOST (lower case, no port, no path, no trailing slash), as a "
                   "build is given it");
  }
  return {};
}

// One build's verdict on the channel: nothing when it would hold the installer (or is offered
// none and takes that as no update), else the reason.
std::expected<bool, std::string> check_build(const Build& build, std::string_view manifest_text,
                                             const Lookup& lookup, const Audience& audience,
                                             const updates::MinisignPublicKey& key,
                                             const updates::Version& installed) {
  const InstallerPlatform& installers = build.installers;
  const auto manifest = updates::parse_manifest(manifest_text, installers.entries);
  const std::string entry_names =
      in_quotes(installers.entries[0]) + " or " + in_quotes(installers.entries[1]);
  if (!manifest) {
    // A missing entry is harmless only for a build whose table says so. For another build the same
    // error goes on to become a refusal that lists the two entry names it looks for.
    if (manifest.error() == updates::ManifestError::kNoPlatformEntry &&
        installers.nothing_offered_is_no_update) {
      return false;
    }
    std::string reason = std::string(build.who) +
                         " would refuse pilot.json: " + std::string(describe(manifest.error()));
    if (manifest.error() == updates::ManifestError::kNoPlatformEntry) {
      reason += " (" + entry_names + ")";
    }
    return Refusal(reason + "; its users would see " +
                   in_quotes(updates::kUpdateServiceUnavailable));
  }
  // A manifest can parse without using "platforms", but one installer cannot suit two builds that
  // need different file kinds, so that form is refused here.
  if (!manifest->from_platforms) {
    return Refusal(
        "pilot.json names one installer for every build; name each build's under \"platforms\" "
        "(" +
        entry_names + " for " + std::string(build.who) + ")");
  }
  // Compared as parsed versions, not as text, which would put 1.10.0 before 1.9.0.
  if (!updates::is_newer(manifest->version, installed)) {
    return Refusal("version " + manifest->version_text + " is not newer than the installed " +
                   audience.installed_version + ": " + std::string(build.who) +
                   " would offer nothing (" + in_quotes(updates::kStatusUpToDate) + ")");
  }
  const std::string entry = std::string(build.who) + "'s entry";
  const auto location = updates::trusted_download_location(manifest->url, audience.workspace_origin,
                                                           installers.suffix);
  if (!location) {
    return Refusal(entry + " " + in_quotes(manifest->url) + " " +
                   why_untrusted(manifest->url, audience.workspace_origin, installers.suffix) +
                   "; " + std::string(build.who) + " would say " +
                   in_quotes(updates::kUpdateLocationNotTrusted));
  }
  const auto parsed = base::url::parse(*location);
  const std::string path = base::url::percent_decode(parsed->path);
  // The part after the last slash. If there were no slash, rfind would give npos, and npos + 1
  // wraps to 0, so the whole path would be the name.
  const std::string name = path.substr(path.rfind('/') + 1);
  // The lookup gets the percent-decoded path, the same form in which make_channel files its
  // installers. No value means the channel lacks the file.
  const auto bytes = lookup(path);
  if (!bytes) return Refusal(entry + " names " + path + ", which the channel does not hold");
  const std::string failed =
      "; " + std::string(build.who) + " would say " + in_quotes(updates::kUpdateDownloadFailed);
  if (bytes->size() > updates::kMaxInstallerBytes) {
    // Shifting right by 20 divides by 1,048,576, which turns the byte limit into MiB for the
    // message.
    return Refusal(name + " is larger than the " +
                   std::to_string(updates::kMaxInstallerBytes >> 20) + " MiB a build downloads" +
                   failed);
  }
  updates::FileDigest digest;
  // The digest has to take in the whole installer before finish() is called; the verifier is given
  // both the bytes and the finished digest.
  digest.update(*bytes);
  const auto comment =
      updates::verified_trusted_comment(*bytes, digest.finish(), manifest->signature, key);
  if (!comment) {
    std::string reason = entry + ": " + std::string(describe(comment.error()));
    if (comment.error() == updates::SignatureError::kKeyMismatch) {
      reason += " (signed by key " + signing_key_id(manifest->signature) + ", the build's is " +
                key_id_text(key.key_id) + ")";
    }
    return Refusal(reason + failed);
  }
  // From here on the comment's text can be used as evidence, because it has been verified along
  // with the file. It must name exactly one file, and that file must fit the URL and the version
  // offered.
  const auto named = updates::named_file(*comment);
  if (named.named == updates::SignedName::kNone) {
    return Refusal(entry + ": the trusted comment " + in_quotes(*comment) +
                   " names no file; sign with minisign's default comment (\"file:" + name +
                   "\"), or a channel could offer an old signed installer as a new version");
  }
  if (!updates::signed_name_matches(*comment, *location, manifest->version_text,
                                    installers.suffix)) {
    return Refusal(entry + ": the signature names " +
                   (named.named == updates::SignedName::kOne ? in_quotes(named.name)
                                                             : std::string("several files")) +
                   ", but the channel offers " + in_quotes(name) + " as version " +
                   manifest->version_text + failed);
  }
  // A name without a version can agree with the signature and still say nothing about which
  // release it is. Requiring the version in the name stops an old signed installer from being
  // offered under a newer number.
  if (!updates::carried_version(name, installers.suffix)) {
    return Refusal(entry + ": " + in_quotes(name) + " carries no version; publish it as " +
                   std::string(build.example_name) +
                   ", so that the signed name ties it to the version offered");
  }
  // A valid signature says who signed the bytes, not what they are, so the content is compared
  // with the kind this build can start.
  if (updates::installer_kind(*bytes) != build.kind) {
    return Refusal(name + " is not " + std::string(build.kind_text) + "; " +
                   std::string(build.who) + " would download it and then fail to start it");
  }
  return true;
}

bool is_file_name(std::string_view name) {
  // The explicit length 6 keeps the final NUL in the set: slash, backslash, tab, line feed,
  // carriage return and NUL. Built from the literal alone, the view would stop before it. The name
  // becomes part of a URL, an output path and a one-line signed comment, which these characters
  // would break.
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\\\t\n\r\0", 6)) == std::string_view::npos;
}

}  // namespace

std::string_view demo_public_key() {
  return MORVANE_DEMO_UPDATE_PUBKEY;
}

std::expected<void, std::string> check_channel(std::string_view manifest, const Lookup& lookup,
                                               const Audience& audience) {
  if (auto origin = check_origin(audience.workspace_origin); !origin) return origin;
  const auto key = audience_key(audience);
  if (!key) return Refusal(key.error());
  const auto installed = updates::parse_version(audience.installed_version);
  if (!installed) {
    return Refusal("the installed version " + in_quotes(audience.installed_version) +
                   " is not a semantic version");
  }
  // A build may accept an absent entry, so passing every check is not enough: if both verdicts
  // were false, the channel would be valid but useless, and it is refused.
  bool offered = false;
  for (const Build& build : kBuilds) {
    const auto verdict = check_build(build, manifest, lookup, audience, *key, *installed);
    if (!verdict) return Refusal(verdict.error());
    offered = offered || *verdict;
  }
  if (!offered) return Refusal("pilot.json offers no build anything");
  return {};
}

std::expected<Channel, std::string> make_channel(const Release& release, const SecretKey& key,
                                                 const Audience& audience, std::int64_t timestamp) {
  if (auto origin = check_origin(audience.workspace_origin); !origin)
    return Refusal(origin.error());
  const auto public_key = audience_key(audience);
  if (!public_key) return Refusal(public_key.error());
  // Both parts are compared, as the id is only a label: equal ids with different keys would still
  // give signatures that the builds reject.
  if (key.key_id != public_key->key_id || key.public_key() != public_key->key) {
    return Refusal("the secret key (key " + key_id_text(key.key_id) +
                   ") is not the one whose public key the builds carry (key " +
                   key_id_text(public_key->key_id) + "); every build would refuse its signatures");
  }
  if (!release.windows) {
    return Refusal(
        "no Windows setup program: the Windows program takes a channel without its entry for a "
        "failed check, and its users would see " +
        in_quotes(updates::kUpdateServiceUnavailable));
  }
  if (!updates::is_rfc3339_date_time(release.pub_date)) {
    return Refusal("the date " + in_quotes(release.pub_date) + " is not an RFC 3339 date-time");
  }
  // An empty base_url means the trusted pilot folder on the workspace origin. A given one is only
  // required to end in a slash here, because file names are appended directly; whether builds
  // trust it is decided further on.
  const std::string base =
      release.base_url.empty()
          ? audience.workspace_origin + std::string(updates::kTrustedInstallerPrefix)
          : release.base_url;
  if (!base.ends_with('/')) {
    return Refusal("the installers' folder " + in_quotes(base) + " does not end in \"/\"");
  }

  Channel channel;
  // Points at the installers' bytes inside release, which stay put for the whole call. Pointers
  // into channel.files would dangle as soon as push_back made that vector grow. std::less<> lets
  // the lookup search by string_view without building a string.
  std::map<std::string, const Bytes*, std::less<>> published;
  nlohmann::ordered_json platforms = nlohmann::ordered_json::object();
  const std::array<std::pair<const std::optional<Installer>*, const Build*>, 2> offered{
      {{&release.windows, &kBuilds[0]}, {&release.linux, &kBuilds[1]}}};
  for (const auto& [installer, build] : offered) {
    // Only Linux can be absent at this point, since a release without a Windows installer was
    // refused above. Its entry is then left out of the manifest.
    if (!installer->has_value()) continue;
    const Installer& file = **installer;
    if (!is_file_name(file.file_name)) {
      return Refusal(in_quotes(file.file_name) + " is not a file name");
    }
    const std::string signature =
        sign_file(key, file.bytes, channel_trusted_comment(timestamp, file.file_name));
    const std::string url = base + file.file_name;
    // Written under the first of the build's two entry names. The manifest carries the whole
    // signature file in base64, while the ".minisig" file below holds the same signature as plain
    // text.
    platforms[std::string(build->installers.entries[0])] = {{"url", url},
                                                            {"signature", to_base64(signature)}};
    // Where the file is published, by the path a build would request it at.
    const auto parsed = base::url::parse(url);
    if (!parsed || parsed->opaque_path) return Refusal(in_quotes(url) + " is not a URL");
    const std::string path = base::url::percent_decode(parsed->path);
    // Needed before the substr below, which assumes the prefix is there. It is wider than the
    // builds' own rule: a path in this folder but outside the pilot folder gets past here and is
    // left to check_channel.
    if (!path.starts_with(kChannelFolder)) {
      return Refusal(std::string(build->who) + "'s entry " + in_quotes(url) + " " +
                     why_untrusted(url, audience.workspace_origin, build->installers.suffix) +
                     "; " + std::string(build->who) + " would say " +
                     in_quotes(updates::kUpdateLocationNotTrusted));
    }
    const std::string relative = path.substr(kChannelFolder.size());
    channel.files.push_back({relative, file.bytes});
    channel.files.push_back({relative + ".minisig", Bytes(signature.begin(), signature.end())});
    published[path] = &file.bytes;
  }
  // The ordered type keeps the members in the order given here. The version is not checked before
  // this point; a malformed one is refused when check_channel reads the manifest back.
  nlohmann::ordered_json manifest = {{"version", release.version},
                                     {"notes", release.notes},
                                     {"pub_date", release.pub_date},
                                     {"platforms", platforms}};
  // dump throws if a string, such as the notes, is not valid UTF-8, so this failure leaves as an
  // exception and not as a refusal.
  channel.manifest = manifest.dump(2) + "\n";

  // Judges the finished text, not the values it was made from, so mistakes in writing the manifest
  // are caught as well. The lookup answers from memory, as nothing has been written to disk yet.
  const auto verdict = check_channel(
      channel.manifest,
      [&published](std::string_view path) -> std::optional<Bytes> {
        const auto found = published.find(path);
        if (found == published.end()) return std::nullopt;
        return *found->second;
      },
      audience);
  if (!verdict) return Refusal(verdict.error());
  return channel;
}

}  // namespace morvane::channel
