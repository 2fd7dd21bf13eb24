#!/usr/bin/env bash
# Add Directory over a generated tree of 20,000 files: the listing by qscmd,
# given as the program gives it, beside `find DIR -type f | sort`.
# Usage: bench/add_directory.sh [path to qscmd]   (default: build/release/bin/qscmd)
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
qscmd=${1:-$repo/build/release/bin/qscmd}
[[ -x $qscmd ]] || { echo "qscmd not found at $qscmd (give its path as the argument)" >&2; exit 1; }

runs=7
work=$(mktemp -d "${TMPDIR:-/tmp}/add-directory-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
tree=$work/Тексты
list=$work/dir\$\$\$.tmp

# 20 folders x 10 sub-folders x 100 files, some names with blanks and Cyrillic.
python3 - "$tree" <<'PY'
import os, sys
top = sys.argv[1]
for a in range(20):
    for b in range(10):
        folder = os.path.join(top, f"раздел {a:02d}", f"part-{b}")
        os.makedirs(folder)
        for c in range(100):
            with open(os.path.join(folder, f"текст {c:03d}.htm" if c % 2 else f"Text{c:03d}.htm"), "w") as f:
                f.write("x\n")
PY

# Best and median wall time of a command, in seconds.
time_runs() {
  local times=() start end
  for ((i = 0; i < runs; i++)); do
    start=$(date +%s%N)
    "$@" > /dev/null
    end=$(date +%s%N)
    times+=("$(( (end - start) / 1000 ))")
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{ t[NR] = $1 } END { printf "%8.1f ms %8.1f ms", t[1] / 1000, t[int((NR + 1) / 2)] / 1000 }'
}

listing_qscmd() { "$qscmd" /cdir /a-d /on /s /b "$tree/*.htm" ">$list"; }
listing_find() { find "$tree" -type f | sort > "$work/find.txt"; }

listing_qscmd; listing_find  # warm the cache, and check the two agree in number
files=$(wc -l < "$list")
[[ $files -eq $(wc -l < "$work/find.txt") ]] || { echo "qscmd and find disagree" >&2; exit 1; }

echo "Add Directory with sub-directories: $files files in 220 folders, $runs runs"
printf '%-46s %11s %11s\n' "" "best" "median"
printf '%-46s %s\n' "qscmd /cdir /a-d /on /s /b \"DIR/*.htm\" >list" "$(time_runs listing_qscmd)"
printf '%-46s %s\n' "find DIR -type f | sort" "$(time_runs listing_find)"

# The program's half, offscreen (bench_add_directory, built beside qscmd):
# the whole Add Directory command, adding the ready list alone, and a tree of
# 100,000 file items expanded, scrolled and collapsed.
driver=$(dirname "$qscmd")/bench_add_directory
if [[ -x $driver ]]; then
  "$driver" "$qscmd" "$tree" "$list"
else
  echo "bench_add_directory not found beside qscmd (build the target bench_add_directory)" >&2
fi
