#!/bin/bash
# Times the word-forms generator qsm: start-up (until its ready line, with the
# Russian and English dictionaries of qsm.ini) and the round trip of one query
# (send a word, read up to the ">" line) over 100 Russian and English words,
# beside the hunspell command (load + stem the same words) and grep (find the
# same words' entries in the .dic files). Goals: ready within a second, a query
# in a few milliseconds. Usage: bench/qsm.sh [build folder]
set -euo pipefail
repository=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/timing.sh
source "$repository/bench/timing.sh"
build=$(cd "${1:-$repository/build/release}" && pwd)
qsm=$build/bin/qsm
[ -x "$qsm" ] || { echo "no $qsm: build the qsm target first" >&2; exit 1; }
[ -f "$build/bin/qsm.ini" ] || { echo "no $build/bin/qsm.ini" >&2; exit 1; }
dictionaries=/usr/share/hunspell
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# 100 words: common Russian nouns, verbs and adjectives in several forms,
# English words, and a few unknown ones.
cat > "$work/words.txt" <<'WORDS'
дом дома домами стол столы книга книгой вода водой рука руки глаз глазами человек люди
время года день дня жизнь жизни город городами работа работать читать читаю читали писать
пишет говорить говорил сказать сказала знать знаю думать думал идти шёл большой большая
новый новыми хороший старого красный красивая быстро медленно мать отец сестра брат окно
двери земля небо солнце ночь утро вечер слово словами house houses walk walked walking
run running ran child children good better best make made read reading write written
go went gone eat eaten happy happiness nation national quick quickly stone stones
qwzxv фывапр zzzz xyzzy
WORDS
tr ' ' '\n' < "$work/words.txt" | sed '/^$/d' > "$work/queries.txt"
count=$(wc -l < "$work/queries.txt")
# The hunspell command's load dwarfs 100 words: it stems them 50 times over.
for _ in $(seq 50); do cat "$work/queries.txt"; done > "$work/queries50.txt"

python3 - "$qsm" "$build/bin/qsm.ini" "$work/queries.txt" <<'PY' > "$work/qsm.txt"
import os, subprocess, sys, time
qsm, ini, queries = sys.argv[1], sys.argv[2], open(sys.argv[3], encoding="utf-8").read().split()

def read_until(fd, marker, buffer):
    while marker not in buffer:
        chunk = os.read(fd, 65536)
        if not chunk:
            raise SystemExit("qsm ended early")
        buffer += chunk
    return buffer

starts, trips, forms = [], [], 0
for run in range(5):
    t0 = time.perf_counter()
    p = subprocess.Popen([qsm, ini, "N"], cwd=os.path.dirname(qsm), stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    read_until(p.stdout.fileno(), b"\r\n", b"")
    starts.append(time.perf_counter() - t0)
    t1 = time.perf_counter()
    for q in queries:
        p.stdin.write(q.encode() + b"\r\n")
        p.stdin.flush()
        answer = read_until(p.stdout.fileno(), b"\r\n>\r\n", b"")
        if run == 0:
            forms += answer.count(b"\r\n") - 2
    trips.append((time.perf_counter() - t1) / len(queries))
    p.stdin.close()
    p.wait()
print(f"{min(starts)*1000:.0f} {min(trips)*1000:.3f} {forms}")
PY
read -r qsm_start qsm_query qsm_forms < "$work/qsm.txt"

ms() { printf '%.0f' "$(echo "$1 * 1000" | bc -l)"; }
per_query() { printf '%.3f' "$(echo "($1 - $2) * 1000 / ($count * 50)" | bc -l)"; }

grep_words() { sed 's/.*/^&\\(\/\\|$\\)/' "$work/queries.txt" > "$work/patterns.txt"
  grep -f "$work/patterns.txt" "$dictionaries/ru_RU.dic" "$dictionaries/en_US.dic"; }
grep_one() { grep -m1 '^zzzz/' "$dictionaries/ru_RU.dic" "$dictionaries/en_US.dic" || true; }

printf '%-44s %12s %12s\n' "$count queries, ru_RU + en_US" "start (ms)" "query (ms)"
printf '%-44s %12s %12s   %s forms in all\n' "qsm (ready line; send word, read to \">\")" "$qsm_start" "$qsm_query" "$qsm_forms"
if command -v hunspell > /dev/null; then
  hunspell_empty=$(seconds hunspell -s -d "$dictionaries/ru_RU,$dictionaries/en_US" < /dev/null)
  hunspell_all=$(seconds hunspell -s -d "$dictionaries/ru_RU,$dictionaries/en_US" < "$work/queries50.txt")
  printf '%-44s %12s %12s   (stems only, no forms)\n' "hunspell -s (load; stem each word)" \
    "$(ms "$hunspell_empty")" "$(per_query "$hunspell_all" "$hunspell_empty")"
else
  echo "hunspell command not installed (package hunspell): no reference"
fi
grep_single=$(seconds grep_one)
grep_all=$(seconds grep_words)
printf '%-44s %12s %12s   (exact entries only, one pass for all)\n' "grep over the two .dic files" \
  "$(ms "$grep_single")" "$(printf '%.3f' "$(echo "$grep_all * 1000 / $count" | bc -l)")"
