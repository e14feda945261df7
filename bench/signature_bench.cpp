// The installer signature check on a real installer-sized file and real minisign signatures.
//
//   signature_bench PUBLIC_KEY_FILE FILE PREHASHED_SIGNATURE_FILE LEGACY_SIGNATURE_FILE
//                   [--benchmark_... flags]
//
// The key and signature files are the text files minisign writes; they are base64-encoded once, as
// the updater receives them. FILE is read into memory, as the updater holds the installer.
// signature.sh makes a 100 MiB file, signs it with the demo key and runs this.
//
// - last_byte_to_verdict: what the updater does after the last piece of a transfer arrives for a
//   prehashed signature: that piece into the running digest, finish(), verified_trusted_comment
//   with the digest, and the signed name's comparison with the download URL and version. The
//   digest of everything before it is made once and copied for each round.
// - digest_while_arriving: the hashing the transfer pays for, piece by piece (16 KiB).
// - verify_whole/prehashed, verify_whole/legacy: the three-argument verify_minisign on the whole
//   file, which hashes the file itself (prehashed) or has Ed25519 read all of it (legacy).

#include <benchmark/benchmark.h>
#include <sodium.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "read_file.hpp"
#include "support/base64.hpp"
#include "updates/installer_platform.hpp"
#include "updates/minisign.hpp"
#include "updates/signed_name.hpp"

namespace {

using morvane::updates::FileDigest;

constexpr std::size_t kTransferPiece = 16 * 1024;
constexpr std::string_view kDownloadUrl =
    "https://workspace.morvane.test/desktop-updates/pilot/morvane-desktop_1.2.3_amd64.deb";

std::vector<std::uint8_t> read_all(const char* path) {
  return morvane::bench::read_all("signature_bench", path);
}

using morvane::test_support::base64;

struct Inputs {
  std::vector<std::uint8_t> file;
  std::string key;
  std::string prehashed;
  std::string legacy;
};

void verified_or_exit(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "signature_bench: %s does not verify\n", what);
  std::exit(1);
}

void last_byte_to_verdict(benchmark::State& state, const Inputs& in) {
  const std::span<const std::uint8_t> file = in.file;
  const std::size_t last = std::min(kTransferPiece, file.size());
  FileDigest before_last;
  before_last.update(file.first(file.size() - last));
  // The updater reads its key once, at start-up, so reading it is not part of the verdict.
  const auto key = morvane::updates::parse_public_key_base64(in.key);
  verified_or_exit(key.has_value(), "the public key");
  for (auto _ : state) {
    FileDigest digest = before_last;
    digest.update(file.last(last));
    const auto comment =
        morvane::updates::verified_trusted_comment(file, digest.finish(), in.prehashed, *key);
    verified_or_exit(comment.has_value(), "the prehashed signature");
    // Whether the name matches does not matter here; the comparison is what the updater pays.
    benchmark::DoNotOptimize(morvane::updates::signed_name_matches(
        *comment, kDownloadUrl, "1.2.3", morvane::updates::kThisBuildInstallers.suffix));
  }
}

void digest_while_arriving(benchmark::State& state, const Inputs& in) {
  const std::span<const std::uint8_t> file = in.file;
  for (auto _ : state) {
    FileDigest digest;
    for (std::size_t offset = 0; offset < file.size(); offset += kTransferPiece) {
      digest.update(file.subspan(offset, std::min(kTransferPiece, file.size() - offset)));
    }
    benchmark::DoNotOptimize(digest.finish());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(file.size()));
}

void verify_whole(benchmark::State& state, const Inputs& in, const std::string& signature) {
  for (auto _ : state) {
    const auto verdict = morvane::updates::verify_minisign(in.file, signature, in.key);
    benchmark::DoNotOptimize(verdict);
    verified_or_exit(verdict.has_value(), "the signature");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(in.file.size()));
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (argc != 5) {
    std::fprintf(stderr,
                 "usage: signature_bench PUBLIC_KEY_FILE FILE PREHASHED_SIGNATURE_FILE "
                 "LEGACY_SIGNATURE_FILE [--benchmark_... flags]\n");
    return 2;
  }
  if (sodium_init() < 0) return 1;
  static const Inputs inputs{read_all(argv[2]), base64(read_all(argv[1])),
                             base64(read_all(argv[3])), base64(read_all(argv[4]))};
  benchmark::RegisterBenchmark("last_byte_to_verdict", last_byte_to_verdict, inputs)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("digest_while_arriving", digest_while_arriving, inputs)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("verify_whole/prehashed", verify_whole, inputs, inputs.prehashed)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("verify_whole/legacy", verify_whole, inputs, inputs.legacy)
      ->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
