// URL parsing cost for the URLs the program handles most: workspace navigations and update
// downloads. Run: build/<preset>/bench/url_bench

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string_view>

#include "base/url/url.hpp"

namespace {

constexpr std::string_view kWorkspaceUrl =
    "https://workspace.morvane.test/calls/today?view=list#row-12";
constexpr std::string_view kInstallerUrl =
    "https://workspace.morvane.test/desktop-updates/pilot/Morvane_0.1.2_x64-setup.exe";
// A host that needs UTS #46 mapping takes the ICU path; the two above never do.
constexpr std::string_view kInternationalUrl =
    "https://b\xc3\xbc"
    "cher.example/calls/today?view=list";

void BM_ParseUrl(benchmark::State& state, std::string_view input) {
  for (auto _ : state) {
    auto url = morvane::base::url::parse(input);
    benchmark::DoNotOptimize(url);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(input.size()));
}

void BM_ParseAndCompareOrigin(benchmark::State& state, std::string_view input) {
  for (auto _ : state) {
    auto url = morvane::base::url::parse(input);
    bool same = url && url->origin() == "https://workspace.morvane.test";
    benchmark::DoNotOptimize(same);
  }
}

BENCHMARK_CAPTURE(BM_ParseUrl, workspace, kWorkspaceUrl);
BENCHMARK_CAPTURE(BM_ParseUrl, installer, kInstallerUrl);
BENCHMARK_CAPTURE(BM_ParseUrl, international, kInternationalUrl);
BENCHMARK_CAPTURE(BM_ParseAndCompareOrigin, workspace, kWorkspaceUrl);

}  // namespace
