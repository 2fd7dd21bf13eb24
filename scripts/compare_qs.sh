#!/usr/bin/env bash
# Runs two builds of qs over the same projects (the Russian corpus, the King
# James Bible, the legacy texts, all of them, a mixed-script synthetic text;
# every order, both case settings, items of one, two and all words, top modes
# and pages) and shows any difference in their indexes or progress lines. A
# change meant only to make qs faster must show none. With
# --dictionary-forms the projects of single words count by dictionary form
# (each qs with the qsm.ini beside it), and the texts lists of their rows are
# compared as well.
# Usage: scripts/compare_qs.sh [--dictionary-forms] OLD_QS NEW_QS [CORPUS_DIR]
# (the corpus, by default ../shared/corpus beside the repository, must hold
# Russian texts under ru/, en/kjvbible.txt and texts under legacy/)
set -euo pipefail
forms=FALSE
if [[ ${1:-} == --dictionary-forms ]]; then
  forms=TRUE
  shift
fi
[[ ($# -eq 2 || $# -eq 3) && -x $1 && -x $2 ]] || { echo "usage: $0 [--dictionary-forms] OLD_QS NEW_QS [CORPUS_DIR]" >&2; exit 2; }
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/corpus.sh
source "$root/bench/corpus.sh"
use_corpus "$root" "${3:-}" ru en/kjvbible.txt legacy
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mapfile -d '' ru < <(find "$corpus/ru" -type f -print0 | sort -z)
mapfile -d '' legacy < <(find "$corpus/legacy" -type f -print0 | sort -z)
kjv=$corpus/en/kjvbible.txt
python3 - "$work/synthetic.txt" <<'PY'
import random, sys
random.seed(2026)
letters = "abcdefghijklmnopqrstuvwxyzабвгдеёжзийклмнопрстуфхцчшщъыьэюяіґ0123456789"
words = []
for _ in range(60000):
    word = "".join(random.choice(letters) for _ in range(random.randint(1, 9)))
    if random.random() < 0.3: word = word.capitalize()
    if random.random() < 0.05: word += random.choice(["'s", "\u0301", "-то", "é"])
    words.append(word)
text = ""
for k, word in enumerate(words):
    text += word + random.choice([" ", " ", " ", ", ", ". ", "\n", "\n\n"])
open(sys.argv[1], "w", encoding="utf-8").write(text)
PY

run() {  # qs folder name order ignorecase wordtype top texts...
  local qs=$1 folder=$2 name=$3 order=$4 ignoreCase=$5 wordType=$6 top=$7
  shift 7
  [[ $forms == TRUE && $wordType != 1 ]] && return
  mkdir -p "$folder/$name"
  {
    printf '[InputWordsSet]\r\n{0:Input Texts Set}\r\n'
    printf '%s\r\n' "$@"
    printf '[ExcludedWordsSet]\r\n{0:Exclusions Set}\r\n[SearchTemplates]\r\n[SearchWordForms]\r\n[Options]\r\n'
    printf 'Order=%s\r\nTop=%s\r\nWordType=%s\r\nCodePage=UTF8\r\nIgnoreCase=%s\r\n' "$order" "$top" "$wordType" "$ignoreCase"
    printf 'XOperation=3\r\nDictionaryForms=%s\r\nOutputFile=%s\r\n' "$forms" "$folder/$name/index.htm"
  } > "$folder/$name.qs"
  # The run's time and date are the only parts that may differ.
  "$qs" "@@$folder/$name.qs" | sed -E 's/Done in [0-9.]+ s/Done in X s/' > "$folder/$name/progress.txt"
  sed -i -E 's#<dt>Date</dt><dd>[^<]*</dd>#<dt>Date</dt><dd>X</dd>#' "$folder/$name"/*.htm
}

# Both builds run in the same folder, which the indexes and progress lines name.
for side in old new; do
  qs=$1
  [[ $side == new ]] && qs=$2
  out=$work/run
  run "$qs" "$out" ru_freq 2 TRUE 1 0,0 "${ru[@]}"
  run "$qs" "$out" ru_alpha 1 TRUE 1 0,0 "${ru[@]}"
  run "$qs" "$out" ru_freq_case 2 FALSE 1 0,0 "${ru[@]}"
  run "$qs" "$out" ru_alpha_case 1 FALSE 1 0,0 "${ru[@]}"
  run "$qs" "$out" ru_pairs 2 TRUE 2 0,0 "${ru[@]}"
  run "$qs" "$out" ru_first_seen 0 TRUE 1 0,0 "${ru[@]}"
  run "$qs" "$out" ru_syntagmas 2 TRUE 0 0,0 "${ru[@]}"
  run "$qs" "$out" ru_pages 2 TRUE 1 0,5000 "${ru[@]}"
  run "$qs" "$out" ru_last 1 TRUE 1 -300,100 "${ru[@]}"
  run "$qs" "$out" kjv_freq 2 TRUE 1 0,0 "$kjv"
  run "$qs" "$out" kjv_alpha_case 1 FALSE 1 0,0 "$kjv"
  run "$qs" "$out" legacy_alpha 1 TRUE 1 0,0 "${legacy[@]}"
  run "$qs" "$out" all_alpha_case 1 FALSE 1 0,0 "${ru[@]}" "$kjv" "${legacy[@]}"
  run "$qs" "$out" synthetic_alpha_case 1 FALSE 1 0,0 "$work/synthetic.txt"
  run "$qs" "$out" synthetic_freq 2 TRUE 1 0,0 "$work/synthetic.txt"
  run "$qs" "$out" synthetic_triples 1 FALSE 3 0,0 "$work/synthetic.txt"
  mv "$out" "$work/$side"
done
if ! differences=$(diff -r "$work/old" "$work/new"); then
  printf '%s\n' "$differences" | sed "s#$work/##g" | head -40
  echo "The two builds differ." >&2
  exit 1
fi
echo "The two builds give the same indexes, texts lists and progress lines ($(find "$work/new" -name '*.htm' | wc -l) pages, $(find "$work/new" -name '*.txt' ! -name progress.txt | wc -l) lists)."
