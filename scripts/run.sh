#!/usr/bin/env bash
# Sets up a fresh machine, builds, and starts the program on this computer ($QOR_PREFIX,
# default ~/.qor). Until the desktop program is there, it shows the admin tool at work.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh"
"$here/scripts/build.sh"
bin=${KELO_BUILD_DIR:-$here/build}/bin
if [ -x "$bin/kelodesk" ] && [ -z "${KELO_DEMO:-}" ]; then
  exec "$bin/kelodesk" "$@"
fi
exec "$here/scripts/demo.sh" "$bin"
