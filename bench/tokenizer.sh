#!/bin/bash
# Where qs spends its time per word, on one core, beside what `wc -w` needs
# per word only to scan the same bytes: scanning for words, folding their
# case, counting them in the item table. Inputs: the King James Bible, and
# the Russian corpus as one text (its large vocabulary makes the table far
# larger than a cache, which is what counting costs most for).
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
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
find "$corpus/ru" -type f -name '*.txt' -print0 | sort -z | xargs -0 cat > "$work/ru.txt"

for text in "$corpus/en/kjvbible.txt" "$work/ru.txt"; do
  wc_seconds=$(seconds env LC_ALL=C wc -w "$text")
  printf '%s (%s MB)\n' "$(basename "$text")" "$(( $(stat -c %s "$text") / 1048576 ))"
  "$driver" "$text" 5
  awk -v s="$wc_seconds" -v b="$(stat -c %s "$text")" \
    'BEGIN { printf "%-22s %8.1f ms %20.0f MB/s  (bytes only)\n\n", "LC_ALL=C wc -w", s * 1e3, b / s / 1e6 }'
done
