#!/bin/bash
# The markup tool's peak memory against the size of the text, where the copy
# is far larger than the text: "a a a ..." marked for "a" (each letter becomes
# an anchor, the copy about 35 times the text). Beside it, the peak memory of
# `sed` wrapping each "a" in the same way, and the copy's size. The goal: a
# few times the text, whatever the size of the copy.
# Usage: bench/zb_memory.sh [build folder]
set -euo pipefail
repository=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$repository/build/release}" && pwd)
zb=$build/bin/zb
[ -x "$zb" ] || { echo "no $zb: build the zb target first" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (package time)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/out"
printf 'a' > "$work/words.lst"
printf '%s' "$work/a.txt" > "$work/source.lst"

peak_kib() { /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -1; }

printf '%8s %10s %10s %10s %8s\n' text-MiB zb-MiB sed-MiB copy-MiB zb/text
for mib in 4 16 32; do
  python3 -c "import sys; sys.stdout.write('a ' * ($mib << 19))" > "$work/a.txt"
  zb_kib=$(cd "$work" && peak_kib "$zb" dadu@vodedov.aze "-o$work/out/")
  sed_kib=$(peak_kib sed 's/a/<span id="ZB">a<\/span>/g' "$work/a.txt")
  copy=$(stat -c %s "$work/out/a.htm")
  awk -v t="$mib" -v z="$zb_kib" -v s="$sed_kib" -v c="$copy" \
    'BEGIN { printf "%8d %10.1f %10.1f %10.1f %8.2f\n", t, z / 1024, s / 1024, c / 1048576, z / 1024 / t }'
  rm -f "$work/out/a.htm"
done
