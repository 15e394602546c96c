#!/usr/bin/env bash
# Builds the programs and tests without the Qt windows in a second folder with AddressSanitizer
# and UndefinedBehaviorSanitizer, and runs the tests there: a memory error, a leak or undefined
# behaviour anywhere they reach fails the run. Quiet unless something fails.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${KELO_SANITIZE_BUILD_DIR:-$here/build-sanitize}
# Debug keeps the assertions (the store checks that it is used under its lock).
KELO_BUILD_DIR=$build KELO_CMAKE_ARGS="-DCMAKE_BUILD_TYPE=Debug -DKELO_SANITIZE=ON -DKELO_BUILD_GUI=OFF -DKELO_BUILD_BENCH=OFF" \
  "$here/scripts/build.sh"
cd "$build"
# Sanitized code runs slower: the tests' one deadline stretches to match.
ASAN_OPTIONS=abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  KELO_TEST_DEADLINE_SCALE=${KELO_TEST_DEADLINE_SCALE:-3} \
  ctest --output-on-failure -j "$(nproc)" --timeout 600
