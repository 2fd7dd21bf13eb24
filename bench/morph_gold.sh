#!/bin/bash
# Precision and recall of the word-forms generator qsm against the hand-written
# gold tables (tests/qsm/gold/*.tsv), per language: every word of a table is
# asked, and the forms qsm gives are set against the table's forms (ё and е
# count as one letter), and apart, each set of words of tests/qsm/gold/held_out/, kept
# out of the tuning of the generator. Targets: precision >= 0.98, recall >= 0.95.
# Beside qsm for Russian: hunspell-ru alone (qsm without its list of Russian
# irregular forms) and, with --apertium, Apertium's Russian analyser
# (apertium-rus-ukr): a word's forms are then the words among all forms of the
# gold table and of qsm's answers that Apertium analyses to that word.
# Usage: bench/morph_gold.sh [build folder] [--apertium] [--verbose]
set -euo pipefail
repository=$(cd "$(dirname "$0")/.." && pwd)
build=$repository/build/release
apertium=0
verbose=0
for argument in "$@"; do
  case $argument in
    --apertium) apertium=1 ;;
    --verbose) verbose=1 ;;
    *) build=$argument ;;
  esac
done
build=$(cd "$build" && pwd)
qsm=$build/bin/qsm
[ -x "$qsm" ] || { echo "no $qsm: build the qsm target first" >&2; exit 1; }
echo "qsm of $build against $repository/tests/qsm/gold"
python3 "$repository/bench/morph_gold.py" "$qsm" "$repository/tests/qsm/gold" "$apertium" "$verbose"
