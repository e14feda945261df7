#!/usr/bin/env bash
# Runs a Windows program of the Windows build under Wine, in the build's own Wine prefix.
#   wine-run.sh PREFIX program.exe [args...]   run it
#   wine-run.sh PREFIX --fresh [COPY...]       make the prefix anew (the first start is slow), and
#                                              copies of it as it is then
#   A prefix's Wine sessions share one display driver, chosen by the first program that needs
#   one: tests run without a display and tests run on one each need a prefix of their own.
#   wine-run.sh PREFIX --stop                  end the prefix's wineserver and what it runs
# Without the Mono and Gecko installers' questions; with the display DISPLAY names, if any.
set -euo pipefail
export WINEPREFIX="$1"
shift
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64
unset WAYLAND_DISPLAY
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64)
server=/usr/lib/wine/wineserver
[ -x "$server" ] || server=$(command -v wineserver)
case "${1:-}" in
  --fresh)
    # A wineserver left from an earlier run would keep the old prefix's registry in memory.
    [ -d "$WINEPREFIX" ] && "$server" -k 2>/dev/null || true
    rm -rf "$WINEPREFIX"
    mkdir -p "$(dirname "$WINEPREFIX")"
    "$wine" wineboot -i
    "$server" -w
    shift
    for copy in "$@"; do
      rm -rf "$copy"
      cp -a "$WINEPREFIX" "$copy"
    done
    ;;
  --stop)
    for prefix in "$WINEPREFIX" "${@:2}"; do
      WINEPREFIX="$prefix" "$server" -k 2>/dev/null || true
    done
    ;;
  *)
    exec "$wine" "$@"
    ;;
esac
