#!/usr/bin/env bash
# Start-up, memory, bridge round trip and idle cost of Morvane Desktop, each beside its floor.
# Builds nothing: give it a build folder in which the project was built with Google Benchmark
# found (that is what builds bench/). See README.md for what is measured and how.
#
#   bench/run.sh BUILD_DIR [startup] [memory] [bridge]     (no names: all of them)
#   STARTUP_RUNS, MEMORY_RUNS, BRIDGE_RUNS, IDLE_BEFORE_PSS, IDLE_SECONDS override the counts;
#   BENCH_JSON=FILE also writes the raw figures there.
set -euo pipefail

if [ $# -lt 1 ] || [ ! -d "$1" ]; then
  echo "usage: $0 BUILD_DIR [startup] [memory] [bridge]" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
shift
here=$(cd "$(dirname "$0")" && pwd)
for tool in Xvfb dbus-run-session /usr/bin/python3; do
  command -v "$tool" >/dev/null || { echo "$tool is needed (scripts/install-deps.sh)" >&2; exit 2; }
done

work=$(mktemp -d -t morvane-bench.XXXXXX)
xvfb_pid=""
session_pid=""
cleanup() {
  # Each is the leader of a process group of its own; the group takes its children along.
  [ -n "$session_pid" ] && kill -KILL -- "-$session_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill -KILL -- "-$xvfb_pid" 2>/dev/null || true
  # The session's document portal mounts itself in the runtime folder and, killed, stays mounted.
  # Once its server is gone the mount cannot even be stat'ed, so /proc/mounts is asked instead.
  if grep -qF " $work/runtime/doc " /proc/mounts; then
    fusermount -uz "$work/runtime/doc" 2>/dev/null || umount -l "$work/runtime/doc" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

# A display and a session bus of the run's own, so no desktop the user has open takes part.
setsid Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
disown "$xvfb_pid"
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n 1 "$work/display")"
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"
unset WAYLAND_DISPLAY
# Every start gets a fresh profile, but Mesa's shader cache (normally in the profile's cache
# folder) is kept for the whole run: compiling llvmpipe's shaders anew each time costs seconds
# of CPU that no user's second start pays, and it swamped the figures.
mkdir "$work/mesa-shader-cache"
export MESA_SHADER_CACHE_DIR="$work/mesa-shader-cache"

# The session's own services (portal, accessibility bus) talk a lot on stderr; that goes to a
# log, while the driver gets the terminal back through descriptor 3.
setsid dbus-run-session -- /usr/bin/python3 "$here/desktop_bench.py" "$build" "$@" \
  3>&2 2>"$work/session.log" &
session_pid=$!
status=0
wait "$session_pid" || status=$?
exit "$status"
