#!/usr/bin/env bash
# The whole test suite: builds the CI preset (warnings as errors) and the two sanitizer presets,
# then runs every test of the CI build (unit and end-to-end) and the unit tests under
# address+undefined and thread sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

jobs=$(nproc)
for preset in ci asan tsan; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done

status=0
# ASLR entropy on recent kernels can trip the thread sanitizer's memory layout check.
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1 second_deadlock_stack=1}"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1 halt_on_error=1}"
ctest --preset asan -j "$jobs" || status=1
ctest --preset tsan -j "$jobs" || status=1
ctest --preset ci -j "$jobs" || status=1
exit $status
