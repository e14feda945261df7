// What each build of the program installs, and where a channel offers it for that build. The
// channel is one for every platform: its manifest names an entry per platform, and each build
// reads only its own.
#pragma once

#include <array>
#include <string_view>

#include "identity/build_config.hpp"

namespace morvane::updates {

struct InstallerPlatform {
  // The "platforms" keys, in the order tried; the first usable entry is taken.
  std::array<std::string_view, 2> entries;
  // What a trusted installer's path ends in (after the pilot folder).
  std::string_view suffix;
  // Whether a manifest offering nothing for this platform means no update (true), or is a
  // manifest this program cannot use (false: a check failure).
  bool nothing_offered_is_no_update;
};

// The Windows program takes the setup program, and a manifest without it is unusable.
inline constexpr InstallerPlatform kWindowsInstallers{
    {"windows-x86_64-nsis", "windows-x86_64"}, "_x64-setup.exe", false};
// The Linux program takes its Debian package. A channel that publishes only for Windows offers
// nothing for it, and that is no update rather than a fault of the channel.
inline constexpr InstallerPlatform kLinuxInstallers{
    {"linux-x86_64-deb", "linux-x86_64"}, "_amd64.deb", true};

// Chosen with the backend, at configure time.
inline constexpr const InstallerPlatform& kThisBuildInstallers =
    identity::build::kInstallerPlatform == "windows" ? kWindowsInstallers : kLinuxInstallers;
static_assert(identity::build::kInstallerPlatform == "windows" ||
              identity::build::kInstallerPlatform == "linux");

}  // namespace morvane::updates
