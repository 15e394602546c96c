#!/usr/bin/env bash
# Builds the tests of the code that runs threads in a third folder with ThreadSanitizer and runs
# them: a data race or a lock taken in two orders fails the run. Only those tests: the rest of
# the suite runs one thread per program, and a ThreadSanitizer build of everything would cost
# more than the sanitized pass itself. Quiet unless something fails.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${KELO_TSAN_BUILD_DIR:-$here/build-tsan}
# Each test program, and the tests of it to run when not all of them start threads.
tests=(
  "test_browse_queue_reader"          # the queue reader's thread, stopped while it waits
  "test_windows_job_source"           # the status window's shared reader of job records
  "test_block_copy"                   # a copy and its hashing threads
  "test_transfer"                     # the transfer service, whose copies hash on threads
  "test_host_service_loop"            # a change watcher woken by another thread's writes
  "test_databank_lockfile"            # the lock file's heartbeat thread
  "test_databank_swap"                # a writer waiting while another thread holds the lock
  "test_databank_concurrency ConcurrencyTest.ThreadsOfOneProgramTakeTurnsOnTheStore:StoreLock.*"
  "test_status_check"                 # the size check on a thread of its own
)
targets=()
for t in "${tests[@]}"; do targets+=("${t%% *}"); done
# Debug as in the sanitized pass; the assertions stay in (see cmake/Common.cmake).
KELO_BUILD_DIR=$build KELO_CMAKE_ARGS="-DCMAKE_BUILD_TYPE=Debug -DKELO_TSAN=ON -DKELO_BUILD_GUI=OFF -DKELO_BUILD_BENCH=OFF ${KELO_CMAKE_ARGS:-}" \
  "$here/scripts/build.sh" "${targets[@]}"
# GCC 12's ThreadSanitizer stops with "unexpected memory mapping" where the kernel randomizes
# mappings with more bits than it expects (vm.mmap_rnd_bits=32); without randomization the
# layout is the one it knows. Where the personality cannot be set, run as we are.
runner=()
if setarch "$(uname -m)" -R true 2>/dev/null; then runner=(setarch "$(uname -m)" -R); fi
started=$(date +%s)
printf 'Running %d test programs under ThreadSanitizer ... ' "${#targets[@]}"
failed=()
log=$(mktemp)
for t in "${tests[@]}"; do
  name=${t%% *}
  filter='*'
  [ "$name" = "$t" ] || filter=${t#* }
  # The one deadline stretches as in the sanitized pass: instrumented code runs several times
  # slower.
  if ! TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}" \
      KELO_TEST_DEADLINE_SCALE=${KELO_TEST_DEADLINE_SCALE:-3} \
      ${runner[@]+"${runner[@]}"} "$build/bin/$name" --gtest_filter="$filter" --gtest_brief=1 >"$log" 2>&1; then
    failed+=("$name")
    echo >&2
    echo "--- $name" >&2
    tail -n 150 "$log" >&2
  fi
done
rm -f "$log"
if [ ${#failed[@]} -gt 0 ]; then
  echo "failed: ${failed[*]}"
  exit 1
fi
echo "done in $(( $(date +%s) - started )) s"
