#include "updates/check.hpp"

#include <utility>

#include "base/growing_buffer.hpp"
#include "base/url/url.hpp"
#include "identity/identity.hpp"
#include "state/desktop_state.hpp"
#include "updates/manifest.hpp"
#include "updates/minisign.hpp"
#include "updates/settings.hpp"
#include "updates/trusted_url.hpp"
#include "updates/version.hpp"

namespace morvane::updates {
namespace {

using Failure = std::unexpected<std::string>;

Failure fail(std::string_view message) {
  return Failure(std::string(message));
}

void set_status(state::DesktopState& state, std::string_view text) {
  *state.update_status.lock() = std::string(text);
}

// What creating the updater would refuse: the endpoint must be HTTPS, and the key and the
// running version must be readable, or nothing the channel says could be judged.
struct Updater {
  Version running;
};

std::expected<Updater, std::string> create_updater(const Channel& channel) {
  const auto endpoint = url::parse(channel.manifest_url);
  if (!endpoint || endpoint->scheme != "https") return fail(kInvalidUpdateConfiguration);
  if (!channel.public_key) return fail(kUpdaterUnavailable);
  const auto running = parse_version(channel.running_version);
  if (!running) return fail(kUpdaterUnavailable);
  return Updater{*running};
}

// The manifest request is bounded as a whole: a server trickling bytes cannot hold a pass open.
std::expected<std::optional<Manifest>, std::string> fetch_manifest(platform::App& app,
                                                                   const Channel& channel,
                                                                   const Updater& updater) {
  std::string text;
  const platform::HttpRequest request{channel.manifest_url, "application/json",
                                      kUpdateRequestTimeout, std::chrono::milliseconds(0)};
  const auto status = app.updater().get(request, [&text](std::span<const std::uint8_t> chunk) {
    if (chunk.size() > kMaxManifestBytes - text.size()) return false;
    text.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
    return true;
  });
  if (!status || !platform::is_success_status(*status)) return fail(kUpdateServiceUnavailable);
  if (*status == 204) return std::nullopt;
  auto manifest = parse_manifest(text);
  if (!manifest) return fail(kUpdateServiceUnavailable);
  if (!is_newer(manifest->version, updater.running)) return std::nullopt;
  return std::move(*manifest);
}

// The installer request fails only when no byte arrives for the time-out, so a large installer
// on a slow but live connection completes. Its size is whatever arrives: a Content-Length is
// neither trusted nor needed, and the bytes are hashed as they come so that the signature is
// checked as soon as the last one is in.
std::expected<base::GrowingBuffer, std::string> download(platform::App& app, const Channel& channel,
                                                         const Manifest& manifest) {
  base::GrowingBuffer installer;
  FileDigest digest;
  bool out_of_memory = false;
  const platform::HttpRequest request{manifest.url, "application/octet-stream",
                                      std::chrono::milliseconds(0), kUpdateRequestTimeout};
  const auto status = app.updater().get(request, [&](std::span<const std::uint8_t> chunk) {
    if (!installer.append(chunk)) {
      out_of_memory = true;
      return false;
    }
    digest.update(chunk);
    return true;
  });
  if (!status || out_of_memory || !platform::is_success_status(*status)) {
    return fail(kUpdateDownloadFailed);
  }
  if (!verify_minisign(installer.bytes(), digest.finish(), manifest.signature,
                       *channel.public_key)) {
    return fail(kUpdateDownloadFailed);
  }
  return installer;
}

// Steps 2 to 8 of a pass; the caller owns the entry test and the end.
std::expected<void, std::string> check_and_download(platform::App& app, state::DesktopState& state,
                                                    const Channel& channel) {
  set_status(state, kStatusChecking);
  const auto updater = create_updater(channel);
  if (!updater) return Failure(updater.error());
  auto offered = fetch_manifest(app, channel, *updater);
  if (!offered) return Failure(offered.error());
  if (!*offered) {
    set_status(state, kStatusUpToDate);
    return {};
  }
  const Manifest& manifest = **offered;
  if (!is_trusted_download_url(manifest.url, channel.workspace_origin)) {
    return fail(kUpdateLocationNotTrusted);
  }
  set_status(state, kStatusDownloading);
  auto installer = download(app, channel, manifest);
  if (!installer) return Failure(installer.error());
  set_status(state, verified_status(manifest.version_text));
  *state.pending_update.lock() = state::PendingUpdate{
      {manifest.version_text, manifest.url, manifest.signature}, std::move(*installer)};
  return {};
}

}  // namespace

std::string verified_status(std::string_view version) {
  return "Version " + std::string(version) +
         " downloaded and verified. Save your work, then restart to update.";
}

Channel pilot_channel(const platform::App& app) {
  const auto settings = app.state<UpdaterSettings>();
  return {std::string(identity::kWorkspaceOrigin) + std::string(kUpdateManifestPath),
          std::string(identity::kWorkspaceOrigin),
          settings ? settings->public_key : std::unexpected(SignatureError::kMalformedPublicKey),
          std::string(identity::kVersion)};
}

std::expected<void, std::string> run_update_check(platform::App& app) {
  return run_update_check(app, pilot_channel(app));
}

std::expected<void, std::string> run_update_check(platform::App& app, const Channel& channel) {
  const auto state = app.state<state::DesktopState>();
  if (!state) return fail(kUpdaterUnavailable);
  {
    // Single flight: a pass that finds another running, or an update already held, leaves
    // everything as it is. update_checking is taken before pending_update, as everywhere.
    auto checking = state->update_checking.lock();
    if (*checking) return {};
    if (state->pending_update.lock()->has_value()) return {};
    *checking = true;
  }
  std::expected<void, std::string> result;
  try {
    result = check_and_download(app, *state, channel);
  } catch (...) {
    // A pass that breaks must still end, or no pass would ever run again.
    result = fail(kUpdaterUnavailable);
  }
  if (!result) set_status(*state, result.error());
  *state->update_checking.lock() = false;
  return result;
}

}  // namespace morvane::updates
