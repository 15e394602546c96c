#!/usr/bin/env bash
# Builds the family's programs and installs them into PREFIX/bin (default ~/.local/bin), with
# Kelodesk's desktop entry and icon under PREFIX/share:
#   scripts/install.sh [PREFIX]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
prefix=${1:-$HOME/.local}
build=${KELO_BUILD_DIR:-$here/build}
"$here/scripts/setup.sh"
"$here/scripts/build.sh"
cmake --install "$build" --prefix "$prefix" >/dev/null
echo "installed qor, qorc, oska, mender and kelodesk into $prefix/bin, and Kelodesk's desktop entry and icon under $prefix/share"
case ":$PATH:" in
  *":$prefix/bin:"*) ;;
  *) echo "$prefix/bin is not on your PATH; add it with:  export PATH=\"$prefix/bin:\$PATH\"" ;;
esac
