#!/bin/bash
# Where qs spends its time per word, on one core, beside what `wc -w` needs
# per word only to scan the same bytes: scanning for words, folding their
# case, counting them (in one table for all texts, a fresh table for each
# text, or the per-text table the engine uses). Inputs: the King James
# Bible, and the Russian corpus as separate texts (its large vocabulary:
# about a quarter of its words are new in their text).
# Usage: bench/tokenizer.sh [build folder] [corpus folder]
# (build the benchmarks target first; the corpus, by default ../shared/corpus
# beside the repository, must hold en/kjvbible.txt and Russian texts under ru/)
set -euo pipefail
repository=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/timing.sh
source "$repository/bench/timing.sh"
build=$(cd "${1:-$repository/build/release}" && pwd)
driver=$build/bench/bench_tokenizer
[ -x "$driver" ] || { echo "no $driver: build the benchmarks target first" >&2; exit 1; }
# shellcheck source=bench/corpus.sh
source "$repository/bench/corpus.sh"
use_corpus "$repository" "${2:-}" en/kjvbible.txt ru
mapfile -d '' ru < <(find "$corpus/ru" -type f -print0 | sort -z)

report() {  # label files...
  local label=$1
  shift
  local wc_seconds bytes
  wc_seconds=$(seconds env LC_ALL=C wc -w "$@")
  bytes=$(cat "$@" | wc -c)
  printf '%s (%s MB, %s texts)\n' "$label" "$(( bytes / 1048576 ))" "$#"
  "$driver" 5 "$@"
  awk -v s="$wc_seconds" -v b="$bytes" \
    'BEGIN { printf "%-22s %8.1f ms %20.0f MB/s  (bytes only, wall)\n\n", "LC_ALL=C wc -w", s * 1e3, b / s / 1e6 }'
}
report kjvbible.txt "$corpus/en/kjvbible.txt"
report "Russian corpus" "${ru[@]}"
