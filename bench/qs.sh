#!/usr/bin/env bash
# Times qs against what a user would otherwise reach for, side by side on
# the same inputs: LC_ALL=C wc -w (a floor: it only scans bytes), the
# tr|sort|uniq pipeline and a Python collections.Counter. Inputs: the King
# James Bible repeated 10 times (one file) and the whole Russian corpus as
# separate files. Each figure is the best of several interleaved runs.
#
# Usage: bench/qs.sh [BUILD_DIR] [RUNS]     (default build-engine, 3 runs)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${1:-$root/build-engine}
runs=${2:-3}
qs=$build/bin/qs
corpus=$root/../shared/corpus
[[ -x $qs ]] || { echo "qs not found at $qs; build the qs target first" >&2; exit 1; }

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
tool_tr() { cat "$@" | tr -cs 'A-Za-z' '\n' | tr A-Z a-z | sort | uniq -c | sort -rn > /dev/null; }
tool_py() { python3 "$work/counter.py" "$@"; }

now() { date +%s%N; }
declare -A best
measure() {  # key command...
  local key=$1 start elapsed
  shift
  start=$(now)
  "$@"
  elapsed=$(( $(now) - start ))
  if [[ -z ${best[$key]:-} || $elapsed -lt ${best[$key]} ]]; then best[$key]=$elapsed; fi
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

seconds() { awk -v ns="$1" 'BEGIN { printf "%.3f", ns / 1e9 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
rss() { /usr/bin/time -f %M "$qs" "@@$1" 2>&1 >/dev/null | tail -1; }

en_mb=$(( $(stat -c %s "$kjv") / 1048576 ))
ru_mb=$(( $(cat "${ru[@]}" | wc -c) / 1048576 ))
printf 'Machine: %s cores, load %s\n' "$(nproc)" "$(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-34s %12s %12s\n' "best of $runs runs, seconds" "KJV x10" "ru corpus"
printf '%-34s %12s %12s\n' "" "(${en_mb} MB, 1 file)" "(${ru_mb} MB, ${#ru[@]} files)"
printf '%-34s %12s %12s\n' "qs (words, ignore case, by freq.)" "$(seconds "${best[en_qs]}")" "$(seconds "${best[ru_qs]}")"
printf '%-34s %12s %12s\n' "LC_ALL=C wc -w" "$(seconds "${best[en_wc]}")" "$(seconds "${best[ru_wc]}")"
printf '%-34s %12s %12s\n' "tr | sort | uniq -c | sort -rn" "$(seconds "${best[en_tr]}")" "$(seconds "${best[ru_tr]}")"
printf '%-34s %12s %12s\n' "python3 Counter(re.findall(\\w+))" "$(seconds "${best[en_py]}")" "$(seconds "${best[ru_py]}")"
echo
printf 'qs / wc -w on KJV x10:          %s (target at most 0.70)\n' "$(ratio "${best[en_qs]}" "${best[en_wc]}")"
printf 'Python / qs on the ru corpus:   %s (target at least 15)\n' "$(ratio "${best[ru_py]}" "${best[ru_qs]}")"
printf 'tr pipeline / qs on KJV x10:    %s\n' "$(ratio "${best[en_tr]}" "${best[en_qs]}")"
printf 'qs peak memory: KJV x1 %s KB, KJV x10 %s KB, ru corpus %s KB\n' \
  "$(rss "$work/en1.qs")" "$(rss "$work/en.qs")" "$(rss "$work/ru.qs")"
