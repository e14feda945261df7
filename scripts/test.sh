#!/usr/bin/env bash
# The whole test suite: builds the CI preset (warnings as errors) and the two sanitizer presets,
# then runs every test of the CI build (unit and end-to-end) and the unit tests under
# address+undefined and thread sanitizers; then cross-builds the Windows program (preset "win")
# and runs its tests under Wine, in Wine prefixes made anew in the build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

# The house style (.clang-format) over every C++ file of the tree, before anything is built.
git ls-files -z -- '*.cpp' '*.hpp' '*.hpp.in' | grep -z -v -e '\.in$' |
  xargs -0 clang-format --dry-run -Werror

jobs=$(nproc)
# Through the compiler cache when there is one (install-deps.sh installs it), with the repository
# as its base folder: the update test's build of the next version (package.build_next, in a folder
# beside build/ci) then compiles only the few files that show the version. Only a folder's first
# configuration reads these.
if command -v ccache >/dev/null 2>&1; then
  export CMAKE_C_COMPILER_LAUNCHER="${CMAKE_C_COMPILER_LAUNCHER-ccache}"
  export CMAKE_CXX_COMPILER_LAUNCHER="${CMAKE_CXX_COMPILER_LAUNCHER-ccache}"
  export CCACHE_BASEDIR="${CCACHE_BASEDIR-$PWD}"
fi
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

if command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1 &&
   { [ -x /usr/lib/wine/wine64 ] || command -v wine64 >/dev/null 2>&1; }; then
  cmake --preset win >/dev/null
  cmake --build --preset win -j "$jobs"
  ctest --preset win -j "$jobs" || status=1
else
  echo "SKIPPED: the Windows build and its Wine tests: x86_64-w64-mingw32-g++-posix or wine64" \
       "is missing (scripts/install-deps.sh installs both)" >&2
fi
exit $status
