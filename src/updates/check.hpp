// One pass of the update check: ask the channel, judge what it offers, download and verify the
// installer, and hold it. The automatic task and the settings page's button both run it.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "platform/app.hpp"
#include "updates/installer_platform.hpp"
#include "updates/minisign.hpp"

namespace morvane::updates {

inline constexpr std::string_view kUpdateManifestPath = "/desktop-updates/pilot.json";
inline constexpr std::chrono::seconds kUpdateRequestTimeout{30};
// A manifest is a few hundred bytes; anything near this is not one, and is not read further.
inline constexpr std::size_t kMaxManifestBytes = 256 * 1024;
// An installer is a few hundred megabytes at most. Held in memory until it is installed, it is
// not allowed to grow the program past this, whatever the channel sends.
inline constexpr std::size_t kMaxInstallerBytes = std::size_t{512} * 1024 * 1024;
// The installer transfer as a whole, generous for a slow line (a 200 MB installer at 1 Mbit/s
// takes 27 minutes): a server sending a byte now and then must not hold the updater for ever.
inline constexpr std::chrono::minutes kInstallerTransferLimit{30};

// The status texts a pass leaves behind (the first four also end a pass that failed).
inline constexpr std::string_view kStatusChecking = "Checking for a desktop update\u2026";
inline constexpr std::string_view kStatusUpToDate = "Your desktop app is up to date.";
inline constexpr std::string_view kStatusDownloading =
    "Downloading and verifying a desktop update\u2026";
inline constexpr std::string_view kInvalidUpdateConfiguration = "Invalid update configuration";
inline constexpr std::string_view kUpdaterUnavailable = "Updater unavailable";
inline constexpr std::string_view kUpdateServiceUnavailable =
    "Update service unavailable. Morvane can still be used; updates will retry.";
inline constexpr std::string_view kUpdateLocationNotTrusted =
    "Update download location is not trusted.";
inline constexpr std::string_view kUpdateDownloadFailed =
    "Update download or signature verification failed. Your installed app is unchanged.";
// "Version 0.2.0 downloaded and verified. Save your work, then restart to update."
[[nodiscard]] std::string verified_status(std::string_view version);

// What a pass asks and trusts. The program has one channel, built from the build's settings; a
// test passes its own.
struct Channel {
  std::string manifest_url;
  std::string workspace_origin;  // the only origin installers are fetched from
  std::expected<MinisignPublicKey, SignatureError> public_key;
  std::string running_version;
  // What this build installs and which manifest entries offer it.
  InstallerPlatform installers = kThisBuildInstallers;
  // The installer's size bound; a test shrinks it.
  std::size_t max_installer_bytes = kMaxInstallerBytes;
};

// The pilot channel of this build: the workspace origin's manifest, the key start-up read, the
// program's version.
[[nodiscard]] Channel pilot_channel(const platform::App& app);

// Runs one pass. Success when the pass ended well, or did not start because another pass is
// running or an update is already held; otherwise the failure text, which is also the status
// left behind. No lock is held across the network work. Threads: worker threads only.
[[nodiscard]] std::expected<void, std::string> run_update_check(platform::App& app);
[[nodiscard]] std::expected<void, std::string> run_update_check(platform::App& app,
                                                                const Channel& channel);

}  // namespace morvane::updates
