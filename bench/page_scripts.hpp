// Scripts the start-up and bridge benchmarks run in the settings page. The program's host and
// the floor run the very same text, so whatever the measuring itself costs is paid by both.
#pragma once

#include <string>
#include <string_view>

namespace morvane::bench {

// Answers "retry" until the packaged page's document is there, so a probe that lands in the
// blank document a view starts with is simply asked again. Once attached it settles after the
// #updates paragraph has left its loading text and a frame has been produced with the change:
// the page is then showing its first status. "late" means the change had already happened when
// the probe attached, so that run's figure is an over-estimate and is reported as such.
inline constexpr std::string_view kFirstStatusProbe = R"JS(
const loading = "Checking desktop status\u2026";
const updates = document.getElementById("updates");
if (updates === null) return "retry";
let verdict = "late";
if (updates.textContent === loading) {
  verdict = "shown";
  await new Promise((resolve) => {
    const observer = new MutationObserver(() => {
      if (updates.textContent !== loading) {
        observer.disconnect();
        resolve();
      }
    });
    observer.observe(updates, { childList: true, characterData: true, subtree: true });
  });
}
await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
return verdict;
)JS";

// Asks for the workspace window the way the settings page's "Open Morvane" button does. The
// floor's page runs the same call; its bare answer opens its second view.
inline constexpr std::string_view kOpenWorkspace =
    R"JS(return await window.morvane.invoke("open_workspace", {});)JS";

// Run in the workspace window's page. Answers "retry" while the view still shows the blank
// document it starts with (a probe landing there is dropped or answered, and asked again); in a
// page of `origin` it waits for the load event, then for the next animation frame and one task
// more, so the frame showing the loaded page has been produced. "late" means the page had
// already loaded when the probe arrived, so that run's figure is an over-estimate.
inline std::string workspace_paint_probe(std::string_view origin) {
  std::string script = "const origin = \"";
  script += origin;
  script += R"JS(";
if (location.origin !== origin) return "retry";
let verdict = "late";
if (document.readyState !== "complete") {
  verdict = "shown";
  await new Promise((resolve) => addEventListener("load", resolve, { once: true }));
}
await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
return verdict;
)JS";
  return script;
}

// Times `calls` sequential round trips of `call_expression` (a Promise) after `warmup` untimed
// ones, so one-off costs (JIT, first IPC set-up) stay out of the figures.
//
// WebKit coarsens performance.now() to whole milliseconds for a page that is not cross-origin
// isolated, far coarser than one round trip, so the calls are timed against the clock's tick
// edges instead. Each call starts the moment the clock ticks; where its end falls within its
// tick is found by counting spins of a busy loop until the next tick, against the spins a
// whole tick takes (the median over many ticks, measured beforehand). That next tick is where
// the next call starts, so the loop spins half a tick per call on average, and never inside a
// timed span. A figure is never off by more than one tick. A plain back-to-back batch is timed
// as well: its mean needs no such trick and checks the per-call figures.
inline std::string round_trip_script(std::string_view call_expression, int calls = 1000,
                                     int warmup = 100) {
  std::string script = R"JS(
const call = () => CALL;
const now = () => performance.now();
const nextTick = () => {
  const current = now();
  let next;
  while ((next = now()) === current);
  return next;
};
for (let i = 0; i < WARMUP; ++i) await call();
const wholeTicks = [];
let resolution = Infinity;
for (let i = 0; i < 200; ++i) {
  const from = nextTick();
  let spins = 0;
  let to;
  while ((to = now()) === from) ++spins;
  wholeTicks.push(spins);
  resolution = Math.min(resolution, to - from);
}
wholeTicks.sort((a, b) => a - b);
const spinsPerTick = wholeTicks[Math.floor(wholeTicks.length / 2)];
const times = [];
let start = nextTick();
for (let i = 0; i < CALLS; ++i) {
  const answer = await call();
  const coarseEnd = now();
  let left = 0;
  let tick;
  while ((tick = now()) === coarseEnd) ++left;
  if (answer === null || typeof answer !== "object") throw new Error("unexpected answer");
  times.push(coarseEnd + resolution * (1 - Math.min(left / spinsPerTick, 1)) - start);
  start = tick;
}
const begin = now();
for (let i = 0; i < CALLS; ++i) await call();
const batchMean = (now() - begin) / CALLS;
return { times, batchMean, resolution, spinsPerTick };
)JS";
  const auto put = [&script](std::string_view name, std::string_view value) {
    for (auto at = script.find(name); at != std::string::npos;
         at = script.find(name, at + value.size())) {
      script.replace(at, name.size(), value);
    }
  };
  put("CALLS", std::to_string(calls));
  put("CALL", call_expression);
  put("WARMUP", std::to_string(warmup));
  return script;
}

inline constexpr std::string_view kProgramCall =
    R"JS(window.morvane.invoke("desktop_status", {}))JS";
inline constexpr std::string_view kBareCall =
    R"JS(window.webkit.messageHandlers.bench.postMessage({ command: "desktop_status", args: {} }))JS";
inline constexpr std::string_view kBareHandler = "bench";

}  // namespace morvane::bench
