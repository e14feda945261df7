#!/usr/bin/env bash
# Installs what is missing, builds, and starts Morvane Desktop against the local demo workspace.
# With no display to show it on, it starts a virtual one, saves a screenshot of the settings
# window, prints the screenshot's path and stops the program again.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset dev >/dev/null
cmake --build --preset dev -j "$(nproc)"
program="$PWD/build/dev/morvane-desktop"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$program"
fi

out="$PWD/build/screenshots"
mkdir -p "$out"
work=$(mktemp -d)
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
cleanup() {
  [ -n "${app:-}" ] && kill -- -"$app" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export DISPLAY=$display HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done 2>/dev/null || sleep 1

# The program and WebKit's helpers share one process group, so all of them stop together.
setsid dbus-run-session -- "$program" >"$work/program.log" 2>&1 &
app=$!
window=$(timeout 30 xdotool search --sync --name '^Morvane Desktop$' | head -n 1) || {
  echo "the settings window did not appear:" >&2
  cat "$work/program.log" >&2
  exit 1
}
sleep 3  # let the page load and show its first status
shot="$out/settings-$(date +%Y%m%d-%H%M%S).png"
import -window "$window" "$shot"
echo "$shot"
