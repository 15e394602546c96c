#!/usr/bin/env bash
# The tour must end by itself, end a pipe on its output (no program it started keeps the pipe
# open), and leave none of the programs it started running.
set -euo pipefail
demo=$1 bin=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# The tour makes its computers under TMPDIR, so every program it starts has a QOR_PREFIX there.
started=$(date +%s)
if ! TMPDIR=$scratch timeout 120 bash -c '"$0" "$1" | cat >"$2"' "$demo" "$bin" "$scratch/out"; then
  cat "$scratch/out" >&2 || true
  fail "the tour failed or did not end within 120 s"
fi
grep -q "hello from A" "$scratch/out" || { cat "$scratch/out" >&2; fail "the upload did not arrive"; }

left=()
for env in /proc/[0-9]*/environ; do
  pid=${env#/proc/}; pid=${pid%/environ}
  if { tr '\0' '\n' <"$env"; } 2>/dev/null | grep -q "^QOR_PREFIX=$scratch/"; then
    left+=("$pid $({ tr '\0' ' ' <"/proc/$pid/cmdline"; } 2>/dev/null)")
  fi
done
if [ ${#left[@]} -gt 0 ]; then
  for p in "${left[@]}"; do kill -KILL "${p%% *}" 2>/dev/null || true; done
  printf '  %s\n' "${left[@]}" >&2
  fail "the tour left ${#left[@]} program(s) running"
fi
echo "tour ended in $(( $(date +%s) - started )) s and left nothing running"
