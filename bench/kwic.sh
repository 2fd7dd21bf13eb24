#!/usr/bin/env bash
# Times the concordance (qskwic) over every text of a collection against
# grep -o over the same files: the time to the first screen of lines (the
# first 50, as a view shows them) and the time of the whole run, for an item
# with about 50,000 occurrences ("and" in the collection's English and
# Russian texts). Each figure is the best of several runs.
#
# Usage: bench/kwic.sh [BUILD_DIR] [CORPUS_DIR] [RUNS] [ITEM]
# (default build/release, ../shared/corpus beside the repository, 3 runs,
# the item "and"; the corpus must hold en/kjvbible.txt and Russian texts
# under ru/)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${1:-$root/build/release}
runs=${3:-3}
item=${4:-and}
qskwic=$build/bin/qskwic
echo "Build: $build"
[[ -x $qskwic ]] || { echo "qskwic not found at $qskwic; build the qskwic target first" >&2; exit 1; }
# shellcheck source=bench/corpus.sh
source "$here/corpus.sh"
use_corpus "$root" "${2:-}" en/kjvbible.txt ru

mapfile -d '' texts < <(find "$corpus" -type f -print0 | sort -z)
screen=50

# Seconds since the epoch, to the nanosecond.
now() { date +%s.%N; }
best() { awk -v a="$1" -v b="$2" 'BEGIN { print (b == "" || a < b) ? a : b }'; }
elapsed() {  # command... ; prints the seconds it took
  local start
  start=$(now)
  "$@" > /dev/null
  awk -v a="$start" -v b="$(now)" 'BEGIN { printf "%.3f", b - a }'
}

# The first screen ends the pipeline early: the writer's broken pipe is no failure.
kwic_screen() { "$qskwic" "$item" "${texts[@]}" | head -n "$screen" || true; }
kwic_all() { "$qskwic" "$item" "${texts[@]}"; }
grep_screen() { grep -o -i -w -- "$item" "${texts[@]}" | head -n "$screen" || true; }
grep_all() { grep -o -i -w -- "$item" "${texts[@]}"; }

declare -A time
for _ in $(seq "$runs"); do
  for key in kwic_screen kwic_all grep_screen grep_all; do
    time[$key]=$(best "$(elapsed "$key")" "${time[$key]:-}")
  done
done

lines=$("$qskwic" "$item" "${texts[@]}" | wc -l)
found=$(grep -o -i -w -- "$item" "${texts[@]}" | wc -l)
mb=$(( $(cat "${texts[@]}" | wc -c) / 1048576 ))
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

printf 'Machine: %s cores, load %s; best of %s runs, seconds\n' "$(nproc)" \
  "$(cut -d' ' -f1-3 /proc/loadavg)" "$runs"
printf '"%s" in %s texts (%s MB): qskwic %s lines, grep -o -i -w %s matches\n' \
  "$item" "${#texts[@]}" "$mb" "$lines" "$found"
printf '%-30s %12s %12s\n' "" "first $screen" "all lines"
printf '%-30s %12s %12s\n' "qskwic (40 characters each side)" "${time[kwic_screen]}" "${time[kwic_all]}"
printf '%-30s %12s %12s\n' "grep -o -i -w (the item only)" "${time[grep_screen]}" "${time[grep_all]}"
echo
printf 'first screen: %s s (target under 1 s)\n' "${time[kwic_screen]}"
printf 'qskwic / grep -o, first screen: %s\n' "$(ratio "${time[kwic_screen]}" "${time[grep_screen]}")"
printf 'qskwic / grep -o, all lines:    %s\n' "$(ratio "${time[kwic_all]}" "${time[grep_all]}")"
