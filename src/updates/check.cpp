#include "updates/check.hpp"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "base/growing_buffer.hpp"
#include "base/url/url.hpp"
#include "identity/identity.hpp"
#include "identity/version.hpp"
#include "state/desktop_state.hpp"
#include "updates/manifest.hpp"
#include "updates/minisign.hpp"
#include "updates/settings.hpp"
#include "updates/signed_name.hpp"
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
  const auto endpoint = base::url::parse(channel.manifest_url);
  if (!endpoint || endpoint->scheme != "https") return fail(kInvalidUpdateConfiguration);
  if (!channel.public_key) return fail(kUpdaterUnavailable);
  const auto running = parse_version(channel.running_version);
  if (!running) return fail(kUpdaterUnavailable);
  return Updater{*running};
}

// Whether the single installer a manifest names is one for this platform at all, wherever it is:
// whether it may be fetched from there is the trust rule's to say.
bool names_installer_for(std::string_view location, std::string_view suffix) {
  const auto parsed = base::url::parse(location);
  return parsed && !parsed->opaque_path && parsed->path.ends_with(suffix);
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
  const InstallerPlatform& installers = channel.installers;
  auto manifest = parse_manifest(text, installers.entries);
  if (!manifest) {
    if (manifest.error() == ManifestError::kNoPlatformEntry &&
        installers.nothing_offered_is_no_update) {
      return std::nullopt;
    }
    return fail(kUpdateServiceUnavailable);
  }
  if (!is_newer(manifest->version, updater.running)) return std::nullopt;
  if (!manifest->from_platforms && installers.nothing_offered_is_no_update &&
      !names_installer_for(manifest->url, installers.suffix)) {
    return std::nullopt;
  }
  return std::move(*manifest);
}

// The installer's digest, taken on a thread of its own behind the transfer. BLAKE2b runs at about
// the speed a fast line delivers, so hashing each chunk on the transfer's thread before it may
// take the next would have the two take turns, and the download would last as long as both. The
// thread reads only bytes the transfer has published, from a block that never moves; where the
// block may move (no reserved mapping), or no thread can be had, each chunk is hashed as it
// arrives, on the transfer's thread.
class DigestBehind {
 public:
  explicit DigestBehind(const base::GrowingBuffer& buffer) : buffer_(buffer) {
    if (!buffer.fixed()) return;
    try {
      hasher_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
    }
  }
  ~DigestBehind() { stop(/*abandon=*/true); }
  DigestBehind(const DigestBehind&) = delete;
  DigestBehind& operator=(const DigestBehind&) = delete;

  // `buffer` has just taken `chunk`. Threads: the transfer's.
  void appended(std::span<const std::uint8_t> chunk) {
    if (!hasher_.joinable()) return digest_.update(chunk);
    bool wake = false;
    {
      std::lock_guard lock(mutex_);
      published_ = buffer_.size();
      wake = waiting_ && published_ - hashed_ >= kPiece;
    }
    if (wake) ready_.notify_one();
  }

  // The digest of everything appended, once the thread has caught up.
  [[nodiscard]] Digest finish() {
    stop(/*abandon=*/false);
    return digest_.finish();
  }

 private:
  // The thread is woken for this much at a time, not for every chunk of the transfer.
  static constexpr std::size_t kPiece = 256 * 1024;

  void stop(bool abandon) {
    if (!hasher_.joinable()) return;
    {
      std::lock_guard lock(mutex_);
      ended_ = true;
      abandoned_ = abandon;
    }
    ready_.notify_one();
    hasher_.join();
  }

  void run() {
    std::size_t hashed = 0;
    for (;;) {
      std::size_t published = 0;
      {
        std::unique_lock lock(mutex_);
        hashed_ = hashed;
        waiting_ = true;
        ready_.wait(lock, [&] { return published_ - hashed >= kPiece || ended_; });
        waiting_ = false;
        published = published_;
        if (abandoned_ || (ended_ && published == hashed)) return;
      }
      digest_.update({buffer_.data() + hashed, published - hashed});
      hashed = published;
    }
  }

  const base::GrowingBuffer& buffer_;
  FileDigest digest_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::size_t published_ = 0;  // bytes the buffer holds, as the transfer last said
  std::size_t hashed_ = 0;     // bytes hashed when the thread last went to wait
  bool waiting_ = false;
  bool ended_ = false;
  bool abandoned_ = false;
  std::thread hasher_;  // last: started once everything it reads exists
};

// The installer request fails when no byte arrives for the time-out, when the transfer as a whole
// outlasts its limit, or when more than the size bound arrives; within those, a large installer on
// a slow but live connection completes. Its size is whatever arrives: a Content-Length is neither
// trusted nor needed (the buffer reserves the channel's bound as address space, and takes memory
// only for what arrives), and the bytes are hashed as they come, beside the transfer, so that the
// signature is checked as soon as the last one is in. The transport bounds the whole transfer by
// its own clock too; the program's clock is read at each chunk as well, so the bound holds whatever
// the transport does.
std::expected<base::GrowingBuffer, std::string> download(platform::App& app, const Channel& channel,
                                                         const Manifest& manifest,
                                                         const std::string& location) {
  base::GrowingBuffer installer(channel.max_installer_bytes);
  DigestBehind digest(installer);
  bool refused = false;
  const platform::HttpRequest request{location, "application/octet-stream", kInstallerTransferLimit,
                                      kUpdateRequestTimeout};
  const auto started = app.clock().now();
  const auto status = app.updater().get(request, [&](std::span<const std::uint8_t> chunk) {
    if (chunk.size() > channel.max_installer_bytes - installer.size() ||
        app.clock().now() - started > kInstallerTransferLimit || !installer.append(chunk)) {
      refused = true;
      return false;
    }
    digest.appended(chunk);
    return true;
  });
  if (!status || refused || !platform::is_success_status(*status)) {
    return fail(kUpdateDownloadFailed);
  }
  const auto comment = verified_trusted_comment(installer.bytes(), digest.finish(),
                                                manifest.signature, *channel.public_key);
  if (!comment ||
      !signed_name_matches(*comment, location, manifest.version_text, channel.installers.suffix)) {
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
  const auto location =
      trusted_download_location(manifest.url, channel.workspace_origin, channel.installers.suffix);
  if (!location) return fail(kUpdateLocationNotTrusted);
  set_status(state, kStatusDownloading);
  auto installer = download(app, channel, manifest, *location);
  if (!installer) return Failure(installer.error());
  set_status(state, verified_status(manifest.version_text));
  *state.pending_update.lock() = state::PendingUpdate{
      {manifest.version_text, *location, manifest.signature}, std::move(*installer)};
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
