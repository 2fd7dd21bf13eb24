#!/bin/bash
# Times the markup tool on a 3 MB Russian text (UTF-8 and Windows-1251), a
# 3 MB HTML page and a 30 MB text, each beside grep and sed doing the nearest
# plain job on the same file (count the word; wrap it in a tag). Wall times
# are the best of five runs; zb-cpu is one run's user + system time. The goal
# for 3 MB is well under half a second.
# Usage: bench/zb.sh [build folder] [corpus folder]
# (the corpus, by default ../shared/corpus beside the repository, must hold
# at least 3 MB of UTF-8 Russian texts under ru/)
set -euo pipefail
repository=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/timing.sh
source "$repository/bench/timing.sh"
build=$(cd "${1:-$repository/build/release}" && pwd)
zb=$build/bin/zb
[ -x "$zb" ] || { echo "no $zb: build the zb target first" >&2; exit 1; }
# shellcheck source=bench/corpus.sh
source "$repository/bench/corpus.sh"
use_corpus "$repository" "${2:-}" ru
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# 3 MB of UTF-8 prose from the corpus, cut at a line end.
find "$corpus/ru" -name '*.txt' ! -name 'Руслан*' -print0 | sort -z | xargs -0 cat > "$work/all.txt"
head -c 3000000 "$work/all.txt" | sed '$d' > "$work/text-utf8.txt"
iconv -f utf-8 -t cp1251//TRANSLIT "$work/text-utf8.txt" > "$work/text-cp1251.txt"
{
  echo '<!DOCTYPE html><html><head><meta charset="utf-8"><title>t</title></head><body>'
  sed 's/.*/<p class="x">&<\/p>/' "$work/text-utf8.txt"
  echo '</body></html>'
} > "$work/page.html"
for _ in 1 2 3 4 5 6 7 8 9 10; do cat "$work/text-utf8.txt"; done > "$work/text-30mb.txt"
mkdir "$work/out"


run_zb() { (cd "$work" && "$zb" dadu@vodedov.aze "-o$work/out/"); }

cpu_seconds() {  # user + system time of one run of zb: steady on a busy machine
  local TIMEFORMAT='%3U %3S'
  { time run_zb > /dev/null; } 2>&1 | awk '{ printf "%.3f", $1 + $2 }'
}

printf '%-16s %8s %8s %8s %8s %8s  %s\n' source zb zb-cpu grep sed marks item
for source in text-utf8.txt text-cp1251.txt page.html text-30mb.txt; do
  for word in было Германн 'капитанская дочка'; do
    if [ "$source" = text-cp1251.txt ]; then
      printf '%s' "$word" | iconv -f utf-8 -t cp1251 > "$work/words.lst"
    else
      printf '%s' "$word" > "$work/words.lst"
    fi
    printf '%s' "$work/$source" > "$work/source.lst"
    pattern=$(cat "$work/words.lst")
    # grep and sed know no Windows-1251: they match its bytes as they are.
    locale=C.UTF-8
    [ "$source" = text-cp1251.txt ] && locale=C
    t_zb=$(seconds run_zb)
    t_cpu=$(cpu_seconds)
    t_grep=$(seconds sh -c 'LC_ALL=$3 grep -o -i -w -- "$1" "$2" | wc -l' _ "$pattern" "$work/$source" "$locale")
    t_sed=$(seconds sh -c 'LC_ALL=$3 sed "s/\b$1\b/<span>&<\/span>/gI" "$2"' _ "$pattern" "$work/$source" "$locale")
    marks=$(run_zb | cut -d' ' -f1)
    printf '%-16s %8.3f %8.3f %8.3f %8.3f %8s  %s\n' "$source" "$t_zb" "$t_cpu" "$t_grep" "$t_sed" "$marks" "$word"
  done
done
