#!/usr/bin/env bash
# A tour of the family on two throw-away computers, A and B, that share a cluster folder:
# set-up, consoles and transfer services, a headless Kelodesk on B answering A's browsing
# request, and a file uploaded from A to B.
set -euo pipefail
bin=$1
root=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$root"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
on() { local who=$1; shift; QOR_PREFIX="$root/$who" "$@"; }
say() { printf '\n== %s\n' "$*"; }
# Waits up to 20 s for a command to succeed.
wait_for() { for _ in $(seq 200); do "$@" && return 0; sleep 0.1; done; echo "timed out: $*" >&2; return 1; }

say "Two computers, A and B, sharing $root/share as their cluster drive Q:"
on A "$bin/qor" init --id A --cluster "$root/share" >/dev/null
on B "$bin/qor" init --id B --cluster "$root/share" >/dev/null
echo "Each computer knows itself by its address: A is \"$(on A "$bin/qor" status local-id)\", B is \"$(on B "$bin/qor" status local-id)\"."

say "Consoles and transfer services start on both; Kelodesk serves B without a display"
# Each program is started as a simple command, so that $! is the program itself, with its
# output in a log so that a pipe on this script's output ends with the script.
for who in A B; do
  QOR_PREFIX="$root/$who" "$bin/qorc" --poll-ms 10 >"$root/qorc-$who.log" 2>&1 & pids+=($!)
  QOR_PREFIX="$root/$who" "$bin/oska" --poll-ms 10 >"$root/oska-$who.log" 2>&1 & pids+=($!)
done
QOR_PREFIX="$root/B" "$bin/kelodesk" --serve >"$root/kelodesk-B.log" 2>&1 & pids+=($!)
node_online() { on A "$bin/qor" db query 'Q:\Nodes\B' 'INTERNAL FLAG' | grep -q EXISTS; }
wait_for node_online
echo "Both show as online in the share, since their consoles run: $(ls "$root/share/Nodes" | tr '\n' ' ')"
# A function, so that each try asks again (an argument would be asked once, before waiting).
kelo_running_on_b() { [ "$(on B "$bin/qor" status running KELO)" = yes ]; }
wait_for kelo_running_on_b
echo "Kelodesk (KELO) is registered as running on B."

say "A asks B's Kelodesk for access; B answers with its drive list"
# A's console delivers only to a program A knows: the first receive names KELO's queue, before
# the answer can arrive (B answers at once).
on A "$bin/qor" receive KELO >/dev/null
on A "$bin/qor" send-console B "KELO: Access please"
reply=""
for _ in $(seq 200); do
  reply=$(on A "$bin/qor" receive KELO)
  [ -n "$(printf '%s' "$reply" | tr -d '[:space:]')" ] && break
  sleep 0.1
done
# The answer is one line: the sender, a tab, then "Drive list," and the drives, comma-separated.
drives=$(printf '%s' "$reply" | tr -d '\r' | sed -n 's/^B\tDrive list,//p' | tr ',' ' ')
[ -n "$drives" ] || { echo "B did not answer as expected: $reply" >&2; exit 1; }
echo "B's Kelodesk answered with its drives: $drives"

say "A uploads a file to B"
mkdir -p "$root/A/drive_c/Docs"
echo "hello from A" > "$root/A/drive_c/Docs/note.txt"
mkdir -p "$root/B/drive_c/Inbox"
on A "$bin/qor" transfer upload KELO B 'C:\Docs\note.txt' 'C:\Inbox\note.txt' 1
wait_for test -f "$root/B/drive_c/Inbox/note.txt"
echo "B's C:\\Inbox\\note.txt: $(cat "$root/B/drive_c/Inbox/note.txt")"

say "A DataBank on A: a plain text file of named values, here a title and a reference to B's file"
db='C:\Demo\Collection1'
mkdir -p "$root/A/drive_c/Demo"
on A "$bin/qor" db create "$db"
on A "$bin/qor" db set "$db" Title 'My first DataBank'
on A "$bin/qor" db append-serial "$db" File 'qor://B/C:\Inbox\note.txt'
echo "The file $(on A "$bin/qor" path "$db") now reads:"
tr -d '\r' < "$(on A "$bin/qor" path "$db")" | sed 's/^/    /'
echo
echo "The tour is over; its two computers and everything they wrote are removed."
