#!/usr/bin/env bash
# Times qs against what a user would otherwise reach for, side by side on
# the same inputs: LC_ALL=C wc -w (a floor: it only scans bytes), the
# tr|sort|uniq pipeline and a Python collections.Counter. Inputs: the King
# James Bible repeated 10 times (one file) and the whole Russian corpus as
# separate files. Each figure is the best of several interleaved runs.
#
# Then at scale: the Russian corpus copied 10 and 50 times as separate texts
# (same distinct items, five times the texts), and one generated text of
# 5,000,000 distinct items; time and peak memory of qs beside wc -w and the
# Python counter. Peak memory is the largest resident set (/usr/bin/time
# %M), which also counts the pages of mapped files: an upper bound of the
# anonymous memory. About 1.2 GB of copies go to a temporary folder.
# Last, qs's peak memory on one text of BIG_MB megabytes (the Russian corpus
# over and over) and on 100,000 texts (the corpus cut into as many pieces),
# each beside its target; the large text is removed once measured.
#
# Usage: bench/qs.sh [BUILD_DIR] [RUNS] [CORPUS_DIR] [BIG_MB]
# (default build/release, 3 runs, ../shared/corpus beside the repository,
# 2048 MB; the corpus must hold en/kjvbible.txt and Russian texts under ru/)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${1:-$root/build/release}
runs=${2:-3}
big_mb=${4:-2048}
[[ $big_mb =~ ^[1-9][0-9]*$ ]] || { echo "BIG_MB must be a whole number of megabytes, not $big_mb" >&2; exit 2; }
qs=$build/bin/qs
[[ -x $qs ]] || { echo "qs not found at $qs; build the qs target first" >&2; exit 1; }
# shellcheck source=bench/corpus.sh
source "$here/corpus.sh"
use_corpus "$root" "${3:-}" en/kjvbible.txt ru

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

kjv=$work/kjv10.txt
for _ in $(seq 10); do cat "$corpus/en/kjvbible.txt"; done > "$kjv"
mapfile -d '' ru < <(find "$corpus/ru" -type f -print0 | sort -z)

# A project with the given texts: words, ignore case, frequency order.
write_project() {  # project index text...
  local project=$1 index=$2
  shift 2
  {
    printf '[InputWordsSet]\r\n{0:Input Texts Set}\r\n'
    printf '%s\r\n' "$@"
    printf '[ExcludedWordsSet]\r\n{0:Exclusions Set}\r\n[SearchTemplates]\r\n[SearchWordForms]\r\n[Options]\r\n'
    printf 'Order=2\r\nTop=0,0\r\nMinWordFreq=1\r\nMinWordLen=1\r\nWordType=1\r\nCodePage=UTF8\r\n'
    printf 'IgnoreCase=TRUE\r\nXQuery=FALSE\r\nXOperation=3\r\nOutputFile=%s\r\n' "$index"
  } > "$project"
}
write_project "$work/en.qs" "$work/en.htm" "$kjv"
write_project "$work/ru.qs" "$work/ru.htm" "${ru[@]}"
write_project "$work/en1.qs" "$work/en1.htm" "$corpus/en/kjvbible.txt"

cat > "$work/counter.py" <<'PY'
import collections, re, sys
counts = collections.Counter()
for path in sys.argv[1:]:
    with open(path, encoding="utf-8", errors="replace") as f:
        counts.update(re.findall(r"\w+", f.read().lower()))
for word, n in counts.most_common():
    pass
PY

tool_qs() { "$qs" "@@$1" > /dev/null; }
tool_wc() { LC_ALL=C wc -w "$@" > /dev/null; }
tool_wc_listed() { LC_ALL=C wc -w --files0-from="$1" > /dev/null; }  # too many names for a command line
tool_tr() { cat "$@" | tr -cs 'A-Za-z' '\n' | tr A-Z a-z | sort | uniq -c | sort -rn > /dev/null; }
tool_py() { python3 "$work/counter.py" "$@"; }

# Wall and CPU (user + system, children included) seconds of one run; the
# best wall time and the lowest CPU time of the runs are kept. On a machine
# shared with other work the CPU figures are the steadier ones.
declare -A wall cpu peak
measure() {  # key function args...
  local key=$1 timing
  shift
  timing=$(mktemp)
  /usr/bin/time -f '%e %U %S %M' -o "$timing" bash -c "$(declare -f "$1"); $(declare -p work qs); \"\$@\"" _ "$@"
  read -r elapsed user system resident < "$timing"
  rm -f "$timing"
  if [[ -z ${peak[$key]:-} ]] || (( resident > peak[$key] )); then peak[$key]=$resident; fi
  local used
  used=$(awk -v u="$user" -v s="$system" 'BEGIN { printf "%.3f", u + s }')
  if [[ -z ${wall[$key]:-} ]] || awk -v a="$elapsed" -v b="${wall[$key]}" 'BEGIN { exit !(a < b) }'; then
    wall[$key]=$elapsed
  fi
  if [[ -z ${cpu[$key]:-} ]] || awk -v a="$used" -v b="${cpu[$key]}" 'BEGIN { exit !(a < b) }'; then
    cpu[$key]=$used
  fi
}

for _ in $(seq "$runs"); do
  measure en_qs tool_qs "$work/en.qs"
  measure en_wc tool_wc "$kjv"
  measure en_tr tool_tr "$kjv"
  measure en_py tool_py "$kjv"
  measure ru_qs tool_qs "$work/ru.qs"
  measure ru_wc tool_wc "${ru[@]}"
  measure ru_tr tool_tr "${ru[@]}"
  measure ru_py tool_py "${ru[@]}"
done

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
rss() { /usr/bin/time -f %M "$qs" "@@$1" 2>&1 >/dev/null | tail -1; }
row() {  # label key
  printf '%-34s %8s %8s %10s %8s\n' "$1" "${wall[en_$2]}" "${cpu[en_$2]}" "${wall[ru_$2]}" "${cpu[ru_$2]}"
}

en_mb=$(( $(stat -c %s "$kjv") / 1048576 ))
ru_mb=$(( $(cat "${ru[@]}" | wc -c) / 1048576 ))
printf 'Machine: %s cores, load %s; best of %s runs, seconds\n' "$(nproc)" "$(cut -d' ' -f1-3 /proc/loadavg)" "$runs"
printf '%-34s %17s %19s\n' "" "KJV x10 (${en_mb} MB)" "ru (${ru_mb} MB, ${#ru[@]} files)"
printf '%-34s %8s %8s %10s %8s\n' "" wall cpu wall cpu
row "qs (words, ignore case, by freq.)" qs
row "LC_ALL=C wc -w" wc
row "tr | sort | uniq -c | sort -rn" tr
row "python3 Counter(re.findall(\\w+))" py
echo
printf 'qs / wc -w on KJV x10 (wall):    %s (target at most 0.55)\n' "$(ratio "${wall[en_qs]}" "${wall[en_wc]}")"
printf 'qs / wc -w on KJV x10 (cpu):     %s\n' "$(ratio "${cpu[en_qs]}" "${cpu[en_wc]}")"
printf 'Python / qs on ru (wall):        %s\n' "$(ratio "${wall[ru_py]}" "${wall[ru_qs]}")"
printf 'Python / qs on ru (cpu):         %s\n' "$(ratio "${cpu[ru_py]}" "${cpu[ru_qs]}")"
printf 'tr pipeline / qs on KJV x10:     %s (wall)\n' "$(ratio "${wall[en_tr]}" "${wall[en_qs]}")"
printf 'qs peak memory: KJV x1 %s KB, KJV x10 %s KB, ru %s KB\n' \
  "$(rss "$work/en1.qs")" "$(rss "$work/en.qs")" "$(rss "$work/ru.qs")"

# At scale.
for copies in 10 50; do
  for k in $(seq "$copies"); do mkdir -p "$work/ru$copies/$k" && cp -r "$corpus/ru/." "$work/ru$copies/$k/"; done
done
mapfile -d '' ru10 < <(find "$work/ru10" -type f -print0 | sort -z)
mapfile -d '' ru50 < <(find "$work/ru50" -type f -print0 | sort -z)
write_project "$work/ru10.qs" "$work/ru10.htm" "${ru10[@]}"
write_project "$work/ru50.qs" "$work/ru50.htm" "${ru50[@]}"
# 5,000,000 distinct words of six letters, ten to a line.
python3 - "$work/distinct.txt" <<'PY'
import sys
with open(sys.argv[1], "w") as out:
    line = []
    for k in range(5_000_000):
        word = ""
        for _ in range(6):
            k, letter = divmod(k, 26)
            word += chr(97 + letter)
        line.append(word)
        if len(line) == 10:
            out.write(" ".join(line) + "\n")
            line = []
PY
write_project "$work/distinct.qs" "$work/distinct.htm" "$work/distinct.txt"

for _ in $(seq "$runs"); do
  for set in ru10 ru50; do
    declare -n files=$set
    measure "${set}_qs" tool_qs "$work/$set.qs"
    measure "${set}_wc" tool_wc "${files[@]}"
    measure "${set}_py" tool_py "${files[@]}"
  done
  measure distinct_qs tool_qs "$work/distinct.qs"
  measure distinct_wc tool_wc "$work/distinct.txt"
  measure distinct_py tool_py "$work/distinct.txt"
done

mb() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
scale_row() {  # label key
  printf '%-30s %7s %7s %9s   %7s %7s %9s\n' "$1" "${wall[${2}_qs]}" "${wall[${2}_wc]}" "${wall[${2}_py]}" \
    "$(mb "${peak[${2}_qs]}")" "$(mb "${peak[${2}_wc]}")" "$(mb "${peak[${2}_py]}")"
}
echo
printf 'At scale (best of %s runs; wall seconds, peak memory MiB)\n' "$runs"
printf '%-30s %7s %7s %9s   %7s %7s %9s\n' "" qs "wc -w" Python qs "wc -w" Python
scale_row "ru x10 ($(( $(cat "${ru10[@]}" | wc -c) / 1048576 )) MB, ${#ru10[@]} texts)" ru10
scale_row "ru x50 ($(( $(cat "${ru50[@]}" | wc -c) / 1048576 )) MB, ${#ru50[@]} texts)" ru50
scale_row "5,000,000 distinct (one text)" distinct
echo
printf 'qs / wc -w on ru x10 (wall):          %s (target at most 1.2)\n' "$(ratio "${wall[ru10_qs]}" "${wall[ru10_wc]}")"
# qs counts on every core, wc -w on one: the CPU ratio is the work done,
# the wall ratio what a user waits (on a loaded machine the CPU one holds).
printf 'qs / wc -w on ru x10 (cpu):           %s\n' "$(ratio "${cpu[ru10_qs]}" "${cpu[ru10_wc]}")"
printf 'qs / wc -w on ru x50 (wall):          %s\n' "$(ratio "${wall[ru50_qs]}" "${wall[ru50_wc]}")"
printf 'qs peak on ru x10:                    %s MiB (target at most 64)\n' "$(mb "${peak[ru10_qs]}")"
printf 'qs peak, ru x50 / ru x10:             %s (target at most 1.10)\n' "$(ratio "${peak[ru50_qs]}" "${peak[ru10_qs]}")"
printf 'qs time, ru x50 / ru x10:             %s (linear: 5)\n' "$(ratio "${wall[ru50_qs]}" "${wall[ru10_qs]}")"
printf 'qs peak for each distinct item:       %s bytes (target at most 120)\n' \
  "$(awk -v k="${peak[distinct_qs]}" 'BEGIN { printf "%.0f", k * 1024 / 5000000 }')"
printf 'Python / qs on ru x10 (wall):         %s\n' "$(ratio "${wall[ru10_py]}" "${wall[ru10_qs]}")"

# Memory on a single large text and on very many small ones: measured once
# each (peak memory does not vary from run to run as time does).
rm -rf "$work/ru10" "$work/ru50"
mkdir -p "$work/pieces"
find "$corpus/ru" -type f -print0 | sort -z | xargs -0 cat > "$work/ru.txt"
split -n l/100000 -a 5 -d "$work/ru.txt" "$work/pieces/t"
mapfile -d '' pieces < <(find "$work/pieces" -type f -print0 | sort -z)
write_project "$work/pieces.qs" "$work/pieces.htm" "${pieces[@]}"
while (( $(stat -c %s "$work/big.txt" 2>/dev/null || echo 0) < big_mb * 1048576 )); do
  cat "$work/ru.txt" >> "$work/big.txt"
done
truncate -s "$(( big_mb * 1048576 ))" "$work/big.txt"
write_project "$work/big.qs" "$work/big.htm" "$work/big.txt"
measure big_qs tool_qs "$work/big.qs"
measure big_wc tool_wc "$work/big.txt"
rm -f "$work/big.txt"
measure pieces_qs tool_qs "$work/pieces.qs"
printf '%s\0' "${pieces[@]}" > "$work/pieces.list"
measure pieces_wc tool_wc_listed "$work/pieces.list"
echo
printf 'Memory at scale (wall seconds; peak memory MiB)\n'
printf '%-30s %7s %7s   %7s %s\n' "" qs "wc -w" qs target
printf '%-30s %7s %7s   %7s %s\n' "one text of $big_mb MB" "${wall[big_qs]}" "${wall[big_wc]}" \
  "$(mb "${peak[big_qs]}")" "at most 64"
printf '%-30s %7s %7s   %7s %s\n' "${#pieces[@]} texts ($(( $(stat -c %s "$work/ru.txt") / 1048576 )) MB)" \
  "${wall[pieces_qs]}" "${wall[pieces_wc]}" "$(mb "${peak[pieces_qs]}")" "at most 64"
