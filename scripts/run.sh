#!/usr/bin/env bash
# Sets up a fresh machine, builds, and shows the family at work: two computers on this
# machine browse each other and move a file (scripts/demo.sh). The desktop windows come with
# a later release; a headless computer of a cluster runs `kelodesk --serve` (see README).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh"
"$here/scripts/build.sh"
exec "$here/scripts/demo.sh" "${KELO_BUILD_DIR:-$here/build}/bin"
