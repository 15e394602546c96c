#!/usr/bin/env bash
# Installs, from Debian packages, whatever of the build's needs is missing on this machine.
# Quiet unless something fails: one line saying what it does and how long it took.
set -euo pipefail
packages=(g++ cmake ninja-build pkg-config libgtest-dev libgmock-dev libbenchmark-dev libsqlite3-dev qt6-base-dev
          xvfb xauth dpkg-dev desktop-file-utils)
# Transfers are checked with xxHash (XXH3) as they are copied.
packages+=(libxxhash-dev)
# Each computer signs what it leaves for the others with a key pair of its own (Ed25519).
packages+=(libsodium-dev)
# The threads' tests run once more under ThreadSanitizer (scripts/tsan.sh).
packages+=(libtsan2)
# The desktop program loads the font configuration on a thread of its own while it starts.
packages+=(libfontconfig-dev)
# The program's icon is an SVG picture, which Qt draws through these plugins.
packages+=(libqt6svg6)
# The two-computer tests run once more with their share on a FUSE mount made by bindfs.
packages+=(bindfs)
# ... and on a share exported over SSH on 127.0.0.1 and mounted twice with sshfs.
packages+=(sshfs openssh-server)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
started=$(date +%s)
printf 'Installing %s ... ' "${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
log=$(mktemp)
if ! { $sudo apt-get update -qq && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"; } >"$log" 2>&1; then
  echo "failed:"
  cat "$log" >&2
  rm -f "$log"
  exit 1
fi
rm -f "$log"
echo "done in $(( $(date +%s) - started )) s"
