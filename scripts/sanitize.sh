#!/usr/bin/env bash
# Builds the programs and tests without the Qt windows in a second folder with AddressSanitizer
# and UndefinedBehaviorSanitizer, and runs the tests there: a memory error, a leak or undefined
# behaviour anywhere they reach fails the run. Quiet unless something fails.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${KELO_SANITIZE_BUILD_DIR:-$here/build-sanitize}
started=$(date +%s)
printf 'Building with sanitizers into %s ... ' "$build"
log=$(mktemp)
# -O1 and line tables keep the build quick and the reports readable.
if ! { cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
         -DKELO_SANITIZE=ON -DKELO_BUILD_GUI=OFF -DKELO_BUILD_BENCH=OFF &&
       cmake --build "$build" -j "$(nproc)"; } >"$log" 2>&1; then
  echo "failed:"
  tail -n 60 "$log" >&2
  rm -f "$log"
  exit 1
fi
rm -f "$log"
echo "done in $(( $(date +%s) - started )) s"
cd "$build"
# Sanitized code runs slower: the tests' one deadline stretches to match.
ASAN_OPTIONS=abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  KELO_TEST_DEADLINE_SCALE=${KELO_TEST_DEADLINE_SCALE:-3} \
  ctest --output-on-failure -j "$(nproc)" --timeout 600
