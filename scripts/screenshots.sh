#!/usr/bin/env bash
# Takes the README's screenshots under Xvfb (a real X server, Qt's xcb platform) and writes
# them into docs/: the start-up arrangement, a remote browser showing another computer's files,
# and the status window following three transfers. KELO_SCALE=2 takes them at 200 % scale, into docs/scale2/.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh"
"$here/scripts/build.sh"
build=${KELO_BUILD_DIR:-$here/build}
out=$here/docs
scale=${KELO_SCALE:-1}
if [ "$scale" != 1 ]; then out=$here/docs/scale$scale; fi
mkdir -p "$out"
w=$((1280 * scale)); h=$((800 * scale))
QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=$scale \
  xvfb-run -a -s "-screen 0 ${w}x${h}x24 -dpi 96" "$build/bin/gui_screenshots" "$out"
echo "screenshots in $out: $(cd "$out" && ls ./*.png | tr '\n' ' ')"
