#!/usr/bin/env bash
# Builds the dev preset and makes the pictures README.md shows (docs/*.png) from the running
# program on the demo workspace; see scripts/make-screenshots.py.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset dev >/dev/null
cmake --build --preset dev -j "$(nproc)"
export MORVANE_CHANNEL_TOOL="$PWD/build/dev/tools/channel/morvane-channel"
# The system interpreter: the harness needs Debian's D-Bus and accessibility bindings.
exec /usr/bin/python3 scripts/make-screenshots.py "$PWD/build/dev/morvane-desktop" "$@"
