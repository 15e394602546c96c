#!/usr/bin/env bash
# Sets up a fresh machine, builds, and opens Kelodesk's desktop program on this computer.
#
# This computer is $QOR_PREFIX (default ~/.qor); it is set up with `qor init` the first time,
# in a cluster whose share is ~/.qor-cluster, and its console and transfer service are started
# unless they already run. A second computer on this machine ($KELO_PEER_PREFIX, default
# ~/.qor-peer) joins the same cluster and serves its files headless, so that the remote
# browser has something to browse from the start. Everything this script starts is stopped
# when the window closes or on Ctrl-C. Without a display it runs the headless tour instead.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh"
"$here/scripts/build.sh" qor qorc oska kelodesk mender
bin=${KELO_BUILD_DIR:-$here/build}/bin

if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "No display to open the windows on: running the headless tour of two computers instead."
  exec "$here/scripts/demo.sh" "$bin"
fi

this=${QOR_PREFIX:-$HOME/.qor}
peer=${KELO_PEER_PREFIX:-$HOME/.qor-peer}
share=${KELO_CLUSTER_SHARE:-$HOME/.qor-cluster}
logs=$(mktemp -d "${TMPDIR:-/tmp}/kelodesk-run.XXXXXX")
pids=()

stop_started() {
  trap - EXIT INT TERM
  local p
  for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do
    for _ in $(seq 50); do kill -0 "$p" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$p" 2>/dev/null || true
    wait "$p" 2>/dev/null || true
  done
  [ ${#pids[@]} -eq 0 ] || echo "Stopped the ${#pids[@]} programs this script started (their logs: $logs)."
}
trap stop_started EXIT
trap 'exit 130' INT TERM

qor() { local prefix=$1; shift; QOR_PREFIX=$prefix "$bin/qor" "$@"; }
is_set_up() { [ -f "$1/dosdevices/c:/FileLoc" ]; }
# Starts a program of computer $1 in the background and remembers the program's own id.
start() {
  local prefix=$1 name=$2; shift 2
  QOR_PREFIX=$prefix "$bin/$name" "$@" >"$logs/$name-$(basename "$prefix").log" 2>&1 &
  pids+=($!)
}

if ! is_set_up "$this"; then
  echo "Setting up this computer in $this (cluster share $share)."
  mkdir -p "$share"
  qor "$this" init --id "$(hostname)" --cluster "$share" >"$logs/init-this.log"
fi
# The peer joins whatever cluster share this computer uses.
share_of_this=$(readlink -f "$this/dosdevices/q:" 2>/dev/null || true)
peer_id="$(hostname)-peer"
if [ -n "$share_of_this" ] && ! is_set_up "$peer"; then
  echo "Setting up a second computer, $peer_id, in $peer."
  qor "$peer" init --id "$peer_id" --cluster "$share_of_this" >"$logs/init-peer.log"
fi

for name in QORC OSKA; do
  if [ "$(qor "$this" status running $name)" != yes ]; then
    start "$this" "$(echo $name | tr '[:upper:]' '[:lower:]')"
  fi
done
if [ -n "$share_of_this" ]; then
  echo "Starting $peer_id's console, transfer service and headless Kelodesk, for you to browse."
  start "$peer" qorc
  start "$peer" oska
  start "$peer" kelodesk --serve
else
  echo "This computer has no cluster share (drive Q:), so no second computer is started."
fi

echo "Opening Kelodesk. In the remote browser, choose $peer_id under \"Browse on:\" to browse it."
QOR_PREFIX=$this "$bin/kelodesk" 2>"$logs/kelodesk-this.log" || true
