#!/usr/bin/env bash
# A short tour of the admin tool on a throw-away computer.
set -euo pipefail
bin=$1
export QOR_PREFIX=$(mktemp -d)/demo
trap 'rm -rf "$(dirname "$QOR_PREFIX")"' EXIT
q() { echo "\$ qor $*"; "$bin/qor" "$@"; }
q path 'C:\FileLoc'
q db create 'C:\Demo\Collection1'
q db set 'C:\Demo\Collection1' Title 'My first DataBank'
q db append-serial 'C:\Demo\Collection1' File 'C:\Docs\a.txt'
q db append-serial 'C:\Demo\Collection1' File 'C:\Docs\b.txt'
q db next-serial 'C:\Demo\Collection1' File
q db query 'C:\Demo\Collection1' title
q db lines 'C:\Demo\Collection1'
echo "--- the file itself:"
cat "$("$bin/qor" path 'C:\Demo\Collection1')" | tr -d '\r'
