#!/usr/bin/env bash
# Configures and builds into build/ (or $KELO_BUILD_DIR): everything, or only the targets named
# as arguments (run.sh names just the programs). Quiet unless something fails: one line saying
# what it does and how long it took. KELO_VERBOSE=1 shows the build's progress;
# KELO_CMAKE_ARGS adds options to the configure step (scripts/sanitize.sh uses it).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${KELO_BUILD_DIR:-$here/build}
targets=()
[ $# -eq 0 ] || targets=(--target "$@")
if [ -n "${KELO_VERBOSE:-}" ]; then
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${KELO_CMAKE_ARGS:-} >/dev/null
  exec cmake --build "$build" -j "$(nproc)" ${targets[@]+"${targets[@]}"}
fi
started=$(date +%s)
printf 'Building %s into %s ... ' "${*:-everything}" "$build"
log=$(mktemp)
if ! { cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${KELO_CMAKE_ARGS:-} && cmake --build "$build" -j "$(nproc)" ${targets[@]+"${targets[@]}"}; } >"$log" 2>&1; then
  echo "failed:"
  tail -n 60 "$log" >&2
  rm -f "$log"
  exit 1
fi
rm -f "$log"
echo "done in $(( $(date +%s) - started )) s"
