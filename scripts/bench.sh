#!/usr/bin/env bash
# Builds and runs the benchmarks; each prints its figures as ratios against a baseline
# measured in the same run; then the fuzz targets run for a while. bench_gui shows real
# windows under Xvfb (Qt's xcb platform); on a machine without Xvfb it falls back to Qt's
# offscreen platform, which draws nothing.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh"
"$here/scripts/build.sh"
build=${KELO_BUILD_DIR:-$here/build}
status=0
for b in "$build"/bin/bench_*; do
  [ -x "$b" ] || continue
  name=$(basename "$b")
  echo "== $name"
  if [ "$name" = bench_gui ]; then
    if command -v xvfb-run >/dev/null; then
      QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1600x1200x24 -dpi 96" "$b" || status=1
    else
      echo "(Xvfb not found: offscreen platform, start-up figures are not those of a real display)"
      QT_QPA_PLATFORM=offscreen "$b" || status=1
    fi
  else
    "$b" || status=1
  fi
done
# Each fuzz target for a bounded time ($KELO_FUZZ_SECONDS, default 60) with a seed of this run;
# a failing input is saved in the build folder as fuzz-crash-input for replay.
seed=$(date +%s)
for f in "$build"/bin/fuzz_*; do
  [ -x "$f" ] || continue
  echo "== $(basename "$f") (seed $seed)"
  (cd "$build" && "$f" "${KELO_FUZZ_SECONDS:-60}" "$seed") || status=1
done
exit $status
