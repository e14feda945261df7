// A pilot update channel as the workspace team publishes it, made and judged by the program's own
// rules: the manifest reader, the version order, each build's trust rule for download locations,
// the minisign check and the rule that the signature names the file and version offered. A
// channel that any build would refuse is never written; the refusal says why, in the terms of
// the mistake, and what the users of that build would see.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "secret_key.hpp"

namespace morvane::channel {

using Bytes = std::vector<std::uint8_t>;

// What every build of the program was given: the origin it fetches from and the key it verifies
// with; and the version the channel must be newer than (the oldest one in use that should update).
struct Audience {
  std::string workspace_origin;  // "https://host"
  std::string public_key_b64;    // as MORVANE_UPDATE_PUBKEY holds it
  std::string installed_version;
  // The demo key is refused unless this is set: only the demo workspace and the tests use it.
  bool demo = false;
};

// The base64 public key of the demo channel, which a release build refuses.
[[nodiscard]] std::string_view demo_public_key();

struct Installer {
  std::string file_name;  // as published: "Morvane_1.2.3_x64-setup.exe"
  Bytes bytes;
};

struct Release {
  std::string version;
  std::string notes;
  std::string pub_date;  // RFC 3339
  // Where the installers are published; empty for the origin's pilot folder.
  std::string base_url;
  std::optional<Installer> windows;
  std::optional<Installer> linux;
};

// One file of the channel, by its path under the origin's "/desktop-updates/" folder
// ("pilot.json", "pilot/Morvane_1.2.3_x64-setup.exe").
struct ChannelFile {
  std::string path;
  Bytes bytes;
};

struct Channel {
  std::string manifest;            // pilot.json
  std::vector<ChannelFile> files;  // the installers and their ".minisig" files
};

// The bytes published at a URL's path (percent-decoded, "/desktop-updates/pilot/NAME"), if any.
using Lookup = std::function<std::optional<Bytes>(std::string_view path)>;

// What each build of the program would do with the channel `manifest` (pilot.json), whose
// installers `lookup` finds: nothing when every build that is offered an installer would hold
// it verified, and it is one it can start, signed under the name that carries the version.
// Otherwise the reason.
[[nodiscard]] std::expected<void, std::string> check_channel(std::string_view manifest,
                                                             const Lookup& lookup,
                                                             const Audience& audience);

// Signs the release's installers with `key` (the trusted comment naming each file, minisign's
// default), writes the manifest offering them in the per-platform form, and judges the result
// with check_channel. `timestamp` goes into the trusted comments.
[[nodiscard]] std::expected<Channel, std::string> make_channel(const Release& release,
                                                               const SecretKey& key,
                                                               const Audience& audience,
                                                               std::int64_t timestamp);

}  // namespace morvane::channel
