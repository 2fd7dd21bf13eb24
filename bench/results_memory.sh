#!/bin/bash
# What the results window holds after it is closed: the word index of a whole
# corpus (written by qs) loaded in the viewer's browser control offscreen,
# then the window closed with the page kept (as before) and with the page let
# go (Unload, as closing does now). Figures are proportional set sizes (Pss)
# of the program and of the WebEngine processes below it.
# Usage: bench/results_memory.sh [build folder] [corpus folder]
#
# Measured on the shared two-core machine (Qt WebEngine 6.4, --disable-gpu),
# corpus index 27 MB, 146,485 rows, 3 s after each step:
#   engine started, no page       program 37 MB, WebEngine  28 MB in 2 processes
#   index shown                   program 37 MB, WebEngine 414 MB in 3 processes
#   closed, page kept (before)    program 42 MB, WebEngine 423 MB in 3 processes
#   closed, page let go (now)     program 36 MB, WebEngine  27 MB in 2 processes
# The renderer ends with its page; the two zygote processes stay for the next
# View Results.
set -euo pipefail
repository=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$repository/build/release}" && pwd)
[ -x "$build/bin/qs" ] || { echo "no $build/bin/qs: build the qs target first" >&2; exit 1; }
# shellcheck source=bench/corpus.sh
source "$repository/bench/corpus.sh"
use_corpus "$repository" "${2:-}" ru
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

{
  printf '[InputWordsSet]\r\n{0:Corpus}\r\n'
  find "$corpus" -type f \( -name '*.txt' -o -name '*.htm' -o -name '*.html' \) -print | sort | sed 's/$/\r/'
  printf '[ExcludedWordsSet]\r\n{0:None}\r\n[SearchTemplates]\r\n[SearchWordForms]\r\n[Options]\r\n'
  printf 'CodePage=UTF8\r\nOutputFile=%s\r\n' "$work/corpus-index.htm"
} > "$work/corpus.qs"
"$build/bin/qs" "@@$work/corpus.qs" > "$work/qs.log"
echo "corpus index: $(du -h "$work/corpus-index.htm" | cut -f1), $(grep -c '<tr>' "$work/corpus-index.htm") rows"

/usr/lib/qt6/libexec/moc "$repository/platform/browser_webengine.h" -o "$work/moc_browser_webengine.cpp"
# shellcheck disable=SC2046
g++ -std=c++20 -O2 -DNDEBUG -fPIC -I"$repository" -o "$work/results_memory" \
    "$repository/bench/results_memory.cpp" "$repository/platform/browser_webengine.cpp" "$work/moc_browser_webengine.cpp" \
    $(pkg-config --cflags --libs Qt6WebEngineWidgets)

export QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:---no-sandbox --disable-gpu}"
"$work/results_memory" "$work/corpus-index.htm" 2> "$work/stderr.log" ||
  { cat "$work/stderr.log" >&2; exit 1; }
