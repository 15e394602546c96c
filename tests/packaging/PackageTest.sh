#!/usr/bin/env bash
# Builds the Debian package, unpacks it into a scratch root and checks that the desktop entry
# is valid and that everything it points to (program, icon) is in the package where it says,
# and that the package depends on the Debian packages of the Qt libraries the programs link.
#   PackageTest.sh CPACK BUILD_DIR
set -euo pipefail
cpack=$1 build=$2
skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v dpkg-deb >/dev/null || skip "dpkg-deb is missing (Debian's dpkg): no Debian package can be built or unpacked"
command -v dpkg-shlibdeps >/dev/null || skip "dpkg-shlibdeps is missing (Debian's dpkg-dev): the package's dependencies cannot be found"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log" >&2; fail "cpack -G DEB failed"; }
debs=("$scratch"/out/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one .deb, found: ${debs[*]}"
deb=${debs[0]}
root=$scratch/root
dpkg-deb -x "$deb" "$root"

for p in kelodesk qor qorc oska mender; do
  [ -x "$root/usr/bin/$p" ] || fail "/usr/bin/$p is not in the package"
done

entry=$root/usr/share/applications/kelodesk.desktop
[ -f "$entry" ] || fail "no desktop entry at /usr/share/applications/kelodesk.desktop"
if command -v desktop-file-validate >/dev/null; then
  out=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $out"
  [ -z "$out" ] || fail "desktop-file-validate has remarks: $out"
else
  echo "note: desktop-file-validate is missing (desktop-file-utils); the entry was not validated"
fi
value() { sed -n "s/^$1=//p" "$entry" | head -n 1; }
for key in Exec TryExec; do
  program=$(value "$key")
  program=${program%% *}
  case $program in /*) ;; *) fail "$key names no full path: $program" ;; esac
  [ -x "$root$program" ] || fail "$key points to $program, which the package does not hold"
done
icon=$(value Icon)
[ -n "$icon" ] || fail "the entry names no icon"
svg=$root/usr/share/icons/hicolor/scalable/apps/$icon.svg
[ -f "$svg" ] || fail "the icon $icon is not at /usr/share/icons/hicolor/scalable/apps/$icon.svg"
grep -q "<svg" "$svg" || fail "$svg is no SVG image"

# Every Qt library the program links comes from a package that the package depends on.
depends=$(dpkg-deb -f "$deb" Depends)
needed=$(LC_ALL=C readelf -d "$root/usr/bin/kelodesk" | sed -n 's/.*Shared library: \[\(libQt6[^]]*\)\].*/\1/p')
[ -n "$needed" ] || fail "kelodesk links no Qt 6 library (is readelf there, and the desktop program built?)"
for lib in $needed; do
  path=$(ldconfig -p | awk -v l="$lib" '$1 == l { print $NF; exit }')
  [ -n "$path" ] || fail "$lib is not installed here, so its package is unknown"
  # With /lib merged into /usr/lib, dpkg knows a library under one of its names only.
  pkg=
  for candidate in "$path" "/usr$path" "$(readlink -f "$path")"; do
    pkg=$(dpkg -S "$candidate" 2>/dev/null | head -n 1 | cut -d: -f1) || true
    [ -z "$pkg" ] || break
  done
  [ -n "$pkg" ] || fail "no Debian package holds $path"
  grep -Eq "(^|, )$pkg( |,|$)" <<<"$depends" || fail "kelodesk links $lib from $pkg, but the package depends on: $depends"
done
grep -q "qt6-qpa-plugins" <<<"$depends" || fail "the package does not depend on qt6-qpa-plugins (Qt's window-system plugins)"
echo "$(basename "$deb"): programs, desktop entry and icon in place; depends on $depends"
