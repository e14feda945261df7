#!/usr/bin/env bash
# Installs what is missing, builds, and starts Morvane Desktop against the local demo workspace.
# With no display to show it on, it starts a virtual one, saves a screenshot of the settings
# window, opens the workspace from it and saves that window too, prints each screenshot's path
# and stops the program again.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset dev >/dev/null
cmake --build --preset dev -j "$(nproc)"
program="$PWD/build/dev/morvane-desktop"
# The demo's update channel is made by the project's channel tool, as a release's is.
export MORVANE_CHANNEL_TOOL="$PWD/build/dev/tools/channel/morvane-channel"

# The demo workspace is served inside a private network namespace, with the program; where the
# machine cannot make one, demo_desktop.py says why and starts the program without it.
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec /usr/bin/python3 scripts/demo_desktop.py show "$program"
fi
exec /usr/bin/python3 scripts/demo_desktop.py screenshots "$program" "$PWD/build/screenshots"
