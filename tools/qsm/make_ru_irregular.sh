#!/bin/bash
# Writes tools/qsm/ru_RU.irregular: the Russian forms that hunspell-ru keeps as
# entries of their own or under another entry (иду, шёл, меня, люди, детьми),
# each with the lemma Apertium's Russian analyser (Debian apertium-rus-ukr,
# run by lttoolbox's lt-proc) gives it. A form is listed only where that
# lemma is a hunspell-ru entry whose own inflections lack the form; readings
# as a participle are passed over, as participles are words of their own.
# Usage: tools/qsm/make_ru_irregular.sh [build folder]   (needs qsm_entry_forms)
set -euo pipefail
repository=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$repository/build/dev}" && pwd)
cmake --build "$build" --target qsm_entry_forms > /dev/null
flags=$(sed -n '/^\[ru_RU\]/,/^\[/s/^inflections=//p' "$repository/tools/qsm/qsm.ini")
analyser=/usr/share/apertium/apertium-rus-ukr/rus-ukr.automorf.bin
[ -f "$analyser" ] || { echo "no $analyser: install apertium-rus-ukr" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bin/qsm_entry_forms" /usr/share/hunspell/ru_RU "$flags" > "$work/forms.tsv"
cut -f2 "$work/forms.tsv" | sort -u > "$work/words.txt"
lt-proc "$analyser" < "$work/words.txt" > "$work/analyses.txt"
python3 - "$work/forms.tsv" "$work/analyses.txt" > "$repository/tools/qsm/ru_RU.irregular" <<'PY'
import sys
forms_of = {}
for line in open(sys.argv[1], encoding="utf-8"):
    entry, form = line.rstrip("\n").split("\t")
    forms_of.setdefault(entry, set()).add(form)
# Links the analyser makes that are no inflections: the short forms of
# великий and малый and the adjective меньший given to большой and
# маленький, and жив (of живой) given to жить.
NOT_FORMS = {"большой": {"велик", "велика", "велико", "велики"},
             "маленький": {"мал", "мала", "мало", "малы", "меньший"},
             "жить": {"жив"}}
links = {}
for unit in open(sys.argv[2], encoding="utf-8").read().split("^")[1:]:
    surface, *readings = unit.split("$")[0].split("/")
    for reading in readings:
        lemma = reading.split("<")[0]
        participle = ("<pp>" in reading or "<pprs>" in reading) and "<adv>" not in reading
        # A passive in -ся is a verb of its own in hunspell-ru (адаптироваться),
        # and нет, нету (a negated быть to the analyser) are words of their own.
        passive = "<pass>" in reading or "<neg>" in reading
        # The analyser ignores letter case: кОм (kiloohm) is no form of кто.
        case_differs = surface[1:] != surface[1:].lower() or (surface[:1].isupper() and not lemma[:1].isupper())
        if reading.startswith("*") or participle or passive or case_differs or lemma == surface:
            continue
        if surface in NOT_FORMS.get(lemma, ()):
            continue
        if lemma in forms_of and surface not in forms_of[lemma]:
            lemmas = links.setdefault(surface, [])
            if lemma not in lemmas:
                lemmas.append(lemma)
print("# Russian irregular forms: a form, then its lemmas. Written by")
print("# tools/qsm/make_ru_irregular.sh from hunspell-ru and apertium-rus-ukr.")
for surface in sorted(links):
    print(surface, " ".join(links[surface]))
PY
wc -l "$repository/tools/qsm/ru_RU.irregular"
