#!/usr/bin/env bash
# Builds and runs the benchmarks; each prints its figures as ratios against a baseline
# measured in the same run.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh"
"$here/scripts/build.sh"
build=${KELO_BUILD_DIR:-$here/build}
status=0
for b in "$build"/bin/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" || status=1
done
exit $status
