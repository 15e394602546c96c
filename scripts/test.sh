#!/usr/bin/env bash
# Sets up a fresh machine, builds everything and runs every test; then builds the programs and
# tests once more with AddressSanitizer and UndefinedBehaviorSanitizer (scripts/sanitize.sh)
# and runs those too; last, the tests of the code that runs threads under ThreadSanitizer
# (scripts/tsan.sh). KELO_SKIP_SANITIZE=1 leaves the second pass out, KELO_SKIP_TSAN=1 the third.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh"
"$here/scripts/build.sh"
build=${KELO_BUILD_DIR:-$here/build}
# Tests that run several programs at once wait on conditions with one deadline; on a slow
# machine KELO_TEST_DEADLINE_SCALE=3 (say) stretches it. A test that fails counts as failed.
(cd "$build" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(nproc)" --timeout 300)
[ -n "${KELO_SKIP_SANITIZE:-}" ] || "$here/scripts/sanitize.sh"
[ -n "${KELO_SKIP_TSAN:-}" ] || "$here/scripts/tsan.sh"
