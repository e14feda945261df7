// Download and verification of an installer-sized update through the updater's real pass, beside
// its two parts alone: the transfer into the buffer, and the digest.
//
//   download_bench PUBLIC_KEY_FILE FILE SIGNATURE_FILE [--benchmark_... flags]
//
// SIGNATURE_FILE is a prehashed minisign signature of FILE whose trusted comment names no file
// (signature.sh makes all three). The pass runs on the in-memory fake platform the unit tests use:
// the manifest and the installer come from the fake transport through the transport's own rules
// (UpdaterTransport::get), in 16 KiB chunks as libcurl hands them over, so what is timed is the
// program's own work on the bytes, and the transfer itself costs nothing.
//
// - transfer_into_buffer/reserved: the installer's bytes through the transport into the buffer
//   the download uses (the channel's bound reserved as address space), nothing hashed.
// - transfer_into_buffer/growing: the same into a buffer that grows by remapping, as before.
// - digest_alone: BLAKE2b over the file in the same chunks.
// - download_and_verify: run_update_check from the manifest request to the verified update held.
// - download_and_verify/paced: the same, with a transfer that costs as much as the digest: before
//   each chunk the transport's thread hashes it into a throwaway digest, as a line exactly as
//   fast as the hash would take that thread's time (libcurl's TLS reading on a fast line).
//   transfer_paced_alone is that transfer into the buffer, nothing else.

#include <benchmark/benchmark.h>
#include <sodium.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/lifecycle.hpp"
#include "base/growing_buffer.hpp"
#include "read_file.hpp"
#include "state/desktop_state.hpp"
#include "support/base64.hpp"
#include "support/fake_platform.hpp"
#include "support/temp_dir.hpp"
#include "updates/check.hpp"
#include "updates/minisign.hpp"

namespace {

using morvane::updates::FileDigest;

constexpr std::size_t kChunk = 16 * 1024;
constexpr std::string_view kVersion = "99.0.0";
const std::string kManifestUrl = "https://workspace.morvane.test/desktop-updates/pilot.json";
const std::string kInstallerUrl =
    "https://workspace.morvane.test/desktop-updates/pilot/99.0.0/morvane-desktop_99.0.0_amd64.deb";

std::vector<std::uint8_t> read_all(const char* path) {
  return morvane::bench::read_all("download_bench", path);
}

using morvane::test_support::base64;

struct Inputs {
  std::vector<std::uint8_t> file;
  std::string key;
  std::string signature;
};

// The program after start-up on the fake platform, its channel offering the file.
struct Desktop {
  explicit Desktop(const Inputs& in) {
    app.path_service.dir = dir.path() / "app.morvane.desktop";
    if (morvane::app::run_desktop(app, {}) != 0) throw std::runtime_error("start-up failed");
    state = app.state<morvane::state::DesktopState>();
    const std::string manifest = R"({"version":")" + std::string(kVersion) +
                                 R"(","notes":"x","pub_date":"2026-12-01T10:00:00Z","url":")" +
                                 kInstallerUrl + R"(","signature":")" + in.signature + R"("})";
    app.updates.answer(kManifestUrl, {200, {manifest.begin(), manifest.end()}});
    app.updates.answer(kInstallerUrl, {200, in.file, kChunk});
    channel = {kManifestUrl, "https://workspace.morvane.test",
               morvane::updates::parse_public_key_base64(in.key), "1.0.0"};
  }

  morvane::test_support::TempDir dir;
  morvane::test_support::FakeApp app;
  std::shared_ptr<morvane::state::DesktopState> state;
  morvane::updates::Channel channel;
};

// Before each chunk, the transport's thread spends what hashing that chunk costs.
void pace_like_the_digest(Desktop& desktop, const Inputs& in) {
  desktop.app.updates.before_chunk = [&in](const morvane::platform::HttpRequest& request,
                                           std::size_t handed) {
    if (request.url != kInstallerUrl) return;
    FileDigest spent;
    spent.update(std::span(in.file).subspan(handed, std::min(kChunk, in.file.size() - handed)));
    benchmark::DoNotOptimize(spent.finish());
  };
}

void download_and_verify(benchmark::State& run, const Inputs& in, bool paced) {
  Desktop desktop(in);
  if (paced) pace_like_the_digest(desktop, in);
  bool held = true;
  for (auto _ : run) {
    const auto result = morvane::updates::run_update_check(desktop.app, desktop.channel);
    run.PauseTiming();
    auto pending = desktop.state->pending_update.lock();
    held = held && result && pending->has_value() && (*pending)->installer.size() == in.file.size();
    pending->reset();  // the next pass would return at once with an update held
    run.ResumeTiming();
  }
  if (!held) run.SkipWithError("the update was not verified and held");
  run.SetBytesProcessed(run.iterations() * static_cast<std::int64_t>(in.file.size()));
}

void transfer_into_buffer(benchmark::State& run, const Inputs& in, bool reserved, bool paced) {
  Desktop desktop(in);
  if (paced) pace_like_the_digest(desktop, in);
  bool whole = true;
  for (auto _ : run) {
    auto buffer = reserved ? morvane::base::GrowingBuffer(morvane::updates::kMaxInstallerBytes)
                           : morvane::base::GrowingBuffer();
    const auto status = desktop.app.updates.get(
        {kInstallerUrl, "application/octet-stream", {}, {}},
        [&](std::span<const std::uint8_t> chunk) { return buffer.append(chunk); });
    whole = whole && status && *status == 200 && buffer.size() == in.file.size();
    run.PauseTiming();
    buffer = morvane::base::GrowingBuffer();  // unmapped outside the timed part
    run.ResumeTiming();
  }
  if (!whole) run.SkipWithError("the transfer did not complete");
  run.SetBytesProcessed(run.iterations() * static_cast<std::int64_t>(in.file.size()));
}

void digest_alone(benchmark::State& run, const Inputs& in) {
  const std::span<const std::uint8_t> file = in.file;
  for (auto _ : run) {
    FileDigest digest;
    for (std::size_t at = 0; at < file.size(); at += kChunk) {
      digest.update(file.subspan(at, std::min(kChunk, file.size() - at)));
    }
    benchmark::DoNotOptimize(digest.finish());
  }
  run.SetBytesProcessed(run.iterations() * static_cast<std::int64_t>(file.size()));
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (argc != 4) {
    std::fprintf(stderr,
                 "usage: download_bench PUBLIC_KEY_FILE FILE SIGNATURE_FILE "
                 "[--benchmark_... flags]\n");
    return 2;
  }
  if (sodium_init() < 0) return 1;
  static const Inputs in{read_all(argv[2]), base64(read_all(argv[1])), base64(read_all(argv[3]))};
  const auto ms = benchmark::kMillisecond;
  benchmark::RegisterBenchmark("transfer_into_buffer/reserved", transfer_into_buffer, in, true,
                               false)
      ->Unit(ms)
      ->UseRealTime();
  benchmark::RegisterBenchmark("transfer_into_buffer/growing", transfer_into_buffer, in, false,
                               false)
      ->Unit(ms)
      ->UseRealTime();
  benchmark::RegisterBenchmark("digest_alone", digest_alone, in)->Unit(ms)->UseRealTime();
  benchmark::RegisterBenchmark("download_and_verify", download_and_verify, in, false)
      ->Unit(ms)
      ->UseRealTime();
  benchmark::RegisterBenchmark("transfer_paced_alone", transfer_into_buffer, in, true, true)
      ->Unit(ms)
      ->UseRealTime();
  benchmark::RegisterBenchmark("download_and_verify/paced", download_and_verify, in, true)
      ->Unit(ms)
      ->UseRealTime();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
