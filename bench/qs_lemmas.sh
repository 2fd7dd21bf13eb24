#!/usr/bin/env bash
# Counting by dictionary form against counting by word form: qs over the
# whole Russian corpus (words, ignore case, by frequency) both ways, side by
# side; by dictionary form both with the lemma index the build makes beside
# qsm.ini and by the dictionaries' rules alone (the same settings copied
# where no index lies), and the time of a project of one empty text each
# way (loading the index or the dictionaries). Target: by dictionary form at
# most 3 times the time by word form. Each figure is the best of several
# interleaved runs; on a machine shared with other work the CPU figures are
# the steadier ones.
#
# Usage: bench/qs_lemmas.sh [BUILD_DIR] [RUNS] [CORPUS_DIR]
# (default build/release, 3 runs, ../shared/corpus beside the repository;
# the corpus must hold Russian texts under ru/; qsm.ini is the one the
# build puts beside qs)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${1:-$root/build/release}
runs=${2:-3}
qs=$build/bin/qs
[[ -x $qs ]] || { echo "qs not found at $qs; build the qs and qsm targets first" >&2; exit 1; }
[[ -f $build/bin/qsm.ini ]] || { echo "no qsm.ini beside $qs; build the qsm target" >&2; exit 1; }
[[ $build/bin/qsm.lemmas -nt $qs ]] || {
  echo "no lemma index beside $qs made since it was built; build the lemma_index target" >&2
  exit 1
}
# shellcheck source=bench/corpus.sh
source "$here/corpus.sh"
use_corpus "$root" "${3:-}" ru

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mapfile -d '' ru < <(find "$corpus/ru" -type f -print0 | sort -z)
: > "$work/empty.txt"

write_project() {  # project index dictionary-forms text...
  local project=$1 index=$2 forms=$3
  shift 3
  {
    printf '[InputWordsSet]\r\n{0:Input Texts Set}\r\n'
    printf '%s\r\n' "$@"
    printf '[ExcludedWordsSet]\r\n{0:Exclusions Set}\r\n[SearchTemplates]\r\n[SearchWordForms]\r\n[Options]\r\n'
    printf 'Order=2\r\nTop=0,0\r\nMinWordFreq=1\r\nMinWordLen=1\r\nWordType=1\r\nCodePage=UTF8\r\n'
    printf 'IgnoreCase=TRUE\r\nXQuery=FALSE\r\nXOperation=3\r\nDictionaryForms=%s\r\n' "$forms"
    printf 'OutputFile=%s\r\n' "$index"
  } > "$project"
}
write_project "$work/forms.qs" "$work/forms.htm" FALSE "${ru[@]}"
write_project "$work/lemmas.qs" "$work/lemmas.htm" TRUE "${ru[@]}"
write_project "$work/load.qs" "$work/load.htm" TRUE "$work/empty.txt"
write_project "$work/rules.qs" "$work/rules.htm" TRUE "${ru[@]}"
# The same settings and lists where no index lies beside them.
mkdir "$work/rules"
cp "$build"/bin/qsm.ini "$build"/bin/*_*.* "$work/rules/"
rm -f "$work/rules/qsm.lemmas"
rules=--dictionaries=$work/rules/qsm.ini

declare -A wall cpu
measure() {  # key project [qs option]
  local timing
  timing=$(mktemp)
  /usr/bin/time -f '%e %U %S' -o "$timing" "$qs" ${3:+"$3"} "@@$2" > /dev/null
  read -r elapsed user system < "$timing"
  rm -f "$timing"
  local used
  used=$(awk -v u="$user" -v s="$system" 'BEGIN { printf "%.3f", u + s }')
  if [[ -z ${wall[$1]:-} ]] || awk -v a="$elapsed" -v b="${wall[$1]}" 'BEGIN { exit !(a < b) }'; then
    wall[$1]=$elapsed
  fi
  if [[ -z ${cpu[$1]:-} ]] || awk -v a="$used" -v b="${cpu[$1]}" 'BEGIN { exit !(a < b) }'; then
    cpu[$1]=$used
  fi
}

for _ in $(seq "$runs"); do
  measure forms "$work/forms.qs"
  measure lemmas "$work/lemmas.qs"
  measure load "$work/load.qs"
  measure rules "$work/rules.qs" "$rules"
  measure rulesload "$work/load.qs" "$rules"
done

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
rss() { /usr/bin/time -f %M "$qs" ${2:+"$2"} "@@$1" 2>&1 >/dev/null | tail -1; }
rows() { grep -c '^<tr><td>\|^<tr class="ambiguous"><td>' "$1"; }
printf 'Machine: %s cores, load %s; best of %s runs, seconds\n' "$(nproc)" "$(cut -d' ' -f1-3 /proc/loadavg)" "$runs"
printf 'ru: %s files, %s MB\n' "${#ru[@]}" "$(( $(cat "${ru[@]}" | wc -c) / 1048576 ))"
printf '%-40s %8s %8s %10s %8s\n' "" wall cpu rows "peak KB"
printf '%-40s %8s %8s %10s %8s\n' "qs by word form" "${wall[forms]}" "${cpu[forms]}" \
  "$(rows "$work/forms.htm")" "$(rss "$work/forms.qs")"
printf '%-40s %8s %8s %10s %8s\n' "qs by dictionary form" "${wall[lemmas]}" "${cpu[lemmas]}" \
  "$(rows "$work/lemmas.htm")" "$(rss "$work/lemmas.qs")"
printf '%-40s %8s %8s\n' "  of which a run of one empty text" "${wall[load]}" "${cpu[load]}"
printf '%-40s %8s %8s %10s %8s\n' "qs by dictionary form, by the rules" "${wall[rules]}" \
  "${cpu[rules]}" "$(rows "$work/rules.htm")" "$(rss "$work/rules.qs" "$rules")"
printf '%-40s %8s %8s\n' "  of which loading the dictionaries" "${wall[rulesload]}" "${cpu[rulesload]}"
echo
printf 'dictionary form / word form (wall): %s (target at most 3)\n' "$(ratio "${wall[lemmas]}" "${wall[forms]}")"
printf 'dictionary form / word form (cpu):  %s\n' "$(ratio "${cpu[lemmas]}" "${cpu[forms]}")"
printf 'by the rules / word form (wall, cpu): %s, %s\n' \
  "$(ratio "${wall[rules]}" "${wall[forms]}")" "$(ratio "${cpu[rules]}" "${cpu[forms]}")"
printf 'ambiguous rows: %s\n' "$(grep -c '<tr class="ambiguous">' "$work/lemmas.htm")"
