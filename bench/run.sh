#!/usr/bin/env bash
# Start-up, memory, bridge round trip, idle cost and opening the workspace window of Morvane
# Desktop, each beside its floor, and its memory once the first update check is over.
# Builds nothing: give it a build folder in which the project was built with Google Benchmark
# found (that is what builds bench/). See README.md for what is measured and how.
#
#   bench/run.sh BUILD_DIR [startup] [memory] [bridge] [workspace] [update]     (no names: all of them)
#   STARTUP_RUNS, MEMORY_RUNS, BRIDGE_RUNS, IDLE_BEFORE_PSS, IDLE_SECONDS, WORKSPACE_RUNS override
#   the counts; BENCH_JSON=FILE also writes the raw figures there; UPDATE_COMPARE=OTHER_BUILD_DIR
#   measures that build's morvane-desktop beside this one's in the update part.
#
# Chromium's app window (Debian's chromium package; not installed by scripts/install-deps.sh, since
# only this benchmark uses it) is the peer in the start-up and memory parts; without it those
# parts say so and measure the program and the floor alone. CHROMIUM_PEER=0 leaves it out.
#
# The driver starts its own Xvfb and D-Bus session and tears them down again, with the harness
# the end-to-end tests use (tests/harness). The workspace part also serves the demo workspace in
# the harness's private network namespace, and is skipped, saying why, where none can be made.
set -euo pipefail

if [ $# -lt 1 ] || [ ! -d "$1" ]; then
  echo "usage: $0 BUILD_DIR [startup] [memory] [bridge] [workspace] [update]" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
for tool in Xvfb dbus-daemon /usr/bin/python3; do
  command -v "$tool" >/dev/null || { echo "$tool is needed (scripts/install-deps.sh)" >&2; exit 2; }
done

# The update part's channel is made by the build's channel tool, as the demo's is.
export MORVANE_CHANNEL_TOOL="${MORVANE_CHANNEL_TOOL:-$(cd "$1" && pwd)/tools/channel/morvane-channel}"
exec /usr/bin/python3 "$here/desktop_bench.py" "$@"
