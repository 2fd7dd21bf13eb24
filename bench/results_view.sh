#!/bin/bash
# Opens the word index of a whole corpus (written by qs) and a marked
# copy of the largest Russian text (written by zb, every "и" marked) in the
# viewer's browser control offscreen, beside a bare QWebEngineView loading the
# same file. Times are of one load each, Navigate to DocumentComplete
# (with the document facts the window reads); "stall" is the longest the GUI
# thread went without serving a 10 ms timer during that load, which is what a
# user would notice. A time of -1 is a load that did not complete in two
# minutes (on this machine the renderer can run out of memory maps on the
# 27 MB index).
# Usage: bench/results_view.sh [build folder] [corpus folder]
# (the corpus, by default ../shared/corpus beside the repository, must hold
# Russian texts under ru/; every text in it is indexed)
#
# Measured on the shared two-core machine under load (Qt WebEngine 6.4):
#   corpus index (27 MB, 146,485 rows): viewer 3.5 s, bare 3.1 s; GUI stall 44 ms / 32 ms
#     (53 s / 43 s before the index put its rows in blocks laid out only when
#     scrolled into view, with fixed column widths)
#   marked copy (4 MB, 13,205 anchors): viewer 2.8 s, bare 2.3 s; GUI stall 21 ms / 74 ms
# With the "+N" cell a link to the list of every row's texts (NAME.texts.txt,
# 6.2 MB beside it) the corpus index grows 28.2 -> 29.6 MB (27,633 links);
# one run: viewer 3.2 s, bare 2.9 s, stall 104 / 47 ms; the same index with the
# links taken out beside it, in one driver run: 2.6 s before, 1.8 s after
# (the first load of a run is the slower): about as before.
# The window never stalls: the page renders progressively in the renderer
# process, and the viewer's share of the time is the isolated-world read of
# the finished document.
# Then the memory (Pss) that stays once the results window has closed on the
# corpus index, 3 s after each step (--disable-gpu):
#   no page                      program 72 MB, WebEngine  42 MB in 2 processes
#   index shown                  program 70 MB, WebEngine 458 MB in 3 processes
#   closed, page kept (before)   program 70 MB, WebEngine 458 MB in 3 processes
#   closed, page let go (now)    program 74 MB, WebEngine  42 MB in 2 processes
# The renderer ends with its page; the zygote processes stay for the next View
# Results.
set -euo pipefail
repository=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$repository/build/release}" && pwd)
for tool in qs zb; do
  [ -x "$build/bin/$tool" ] || { echo "no $build/bin/$tool: build the $tool target first" >&2; exit 1; }
done
# shellcheck source=bench/corpus.sh
source "$repository/bench/corpus.sh"
use_corpus "$repository" "${2:-}" ru
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The index of every text of the corpus.
{
  printf '[InputWordsSet]\r\n{0:Corpus}\r\n'
  find "$corpus" -type f \( -name '*.txt' -o -name '*.htm' -o -name '*.html' \) -print | sort | sed 's/$/\r/'
  printf '[ExcludedWordsSet]\r\n{0:None}\r\n[SearchTemplates]\r\n[SearchWordForms]\r\n[Options]\r\n'
  printf 'CodePage=UTF8\r\nOutputFile=%s\r\n' "$work/index.htm"
} > "$work/corpus.qs"
"$build/bin/qs" "@@$work/corpus.qs" > "$work/qs.log"

# The largest Russian text with its most frequent word marked.
largest=$(find "$corpus/ru" -type f -name '*.txt' -printf '%s\t%p\n' | sort -n | tail -1 | cut -f2)
mkdir "$work/out"
printf 'и' > "$work/words.lst"
printf '%s' "$largest" > "$work/source.lst"
(cd "$work" && "$build/bin/zb" dadu@vodedov.aze "-o$work/out/" > "$work/zb.log")
marked=$(find "$work/out" -type f | head -1)

cp "$work/index.htm" "$work/corpus-index.htm"
cp "$marked" "$work/marked-copy.htm"
echo "corpus index: $(du -h "$work/corpus-index.htm" | cut -f1), $(grep -c '<tr>' "$work/corpus-index.htm") rows;" \
     "marked copy of $(basename "$largest"): $(du -h "$work/marked-copy.htm" | cut -f1), $(cat "$work/zb.log")"

driver=$build/bench/bench_results_view
[[ -x $driver ]] || { echo "no $driver: build the target bench_results_view first" >&2; exit 1; }

export QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:---no-sandbox --disable-gpu}"
"$driver" "$work/corpus-index.htm" "$work/marked-copy.htm" 2> "$work/stderr.log" ||
  { cat "$work/stderr.log" >&2; exit 1; }
