#!/bin/bash
# Writes tools/qsm/ru_RU.irregular: the Russian forms that hunspell-ru keeps as
# entries of their own or under another entry (иду, шёл, меня, люди, детьми),
# each with the lemma Apertium's Russian analyser (Debian apertium-rus-ukr,
# run by lttoolbox's lt-proc) gives it. A form is listed only where that
# lemma is a hunspell-ru entry whose own inflections lack the form; readings
# as a participle are passed over, as participles are words of their own.
# Writes tools/qsm/ru_RU.homographs as well: the forms of a hunspell-ru entry
# that belong to a rarer word of the same spelling (see there).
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
python3 - "$work/forms.tsv" "$work/analyses.txt" "$repository/tools/qsm/ru_RU.homographs" \
  > "$repository/tools/qsm/ru_RU.irregular" <<'PY'
import sys
forms_of = {}
for line in open(sys.argv[1], encoding="utf-8"):
    entry, form = line.rstrip("\n").split("\t")
    forms_of.setdefault(entry, set()).add(form)


def fold(word):
    return word.replace("ё", "е")


# Links the analyser makes that are no inflections: the short forms of
# великий and малый and the adjective меньший given to большой and
# маленький, жив (of живой) given to жить, and the forms of нёбо (palate),
# which the analyser, reading ё as е, takes for those of небо (sky).
NOT_FORMS = {"небо": {"нёба", "нёбе", "нёбо", "нёбом", "нёбу"},
             "большой": {"велик", "велика", "велико", "велики"},
             "маленький": {"мал", "мала", "мало", "малы", "меньший"},
             "жить": {"жив"}}
# The analyser gives the third-person pronoun four lemmas (он, она, оно,
# они); it is one word, as этот is one with эта, это, эти.
SAME_WORD = {"она": "он", "оно": "он", "они": "он"}
SUPERSCRIPTS = "¹²³⁴⁵⁶⁷⁸⁹"

links = {}
readings_of = {}
for unit in open(sys.argv[2], encoding="utf-8").read().split("^")[1:]:
    surface, *readings = unit.split("$")[0].split("/")
    readings_of[surface] = [r for r in readings if not r.startswith("*")]
    for reading in readings:
        # The analyser numbers the words of one spelling (есть¹ eat, писать¹
        # write); hunspell-ru spells them alike.
        lemma = reading.split("<")[0].rstrip(SUPERSCRIPTS)
        if "<prn><pers><p3>" in reading:
            lemma = SAME_WORD.get(lemma, lemma)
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
        # A short form keeps the adjective's stem, but for its last two letters
        # (болен of больной, лёгок of лёгкий, ё or е): вы is none of высокий.
        if "<short>" in reading and not fold(surface).startswith(fold(lemma[:-4])):
            continue
        if lemma in forms_of and surface not in forms_of[lemma]:
            lemmas = links.setdefault(surface, [])
            if lemma not in lemmas:
                lemmas.append(lemma)
print("# Russian irregular forms: a form, then its lemmas. Written by")
print("# tools/qsm/make_ru_irregular.sh from hunspell-ru and apertium-rus-ukr.")
for surface in sorted(links):
    print(surface, " ".join(links[surface]))


def lemmas(word):
    return {reading.split("<")[0] for reading in readings_of.get(word, [])}


def rarer_homograph_forms(entry, forms):
    """The forms of an entry that belong to a rarer word of its spelling.

    Where the analyser splits the entry's forms between two numbered words of
    its spelling (писать¹ пишу, писать² писаю), the forms of the later number
    only. Where it reads the entry only as a pronoun or determiner and knows
    none of its three or more forms (hunspell-ru's весь is the noun, village:
    веси), all of them: the pronoun's forms come from the list of irregular
    forms.
    """
    numbered = sorted((l for l in lemmas(entry) if l.rstrip(SUPERSCRIPTS) == entry and l != entry),
                      key=lambda l: SUPERSCRIPTS.index(l[-1]))
    if len(numbered) >= 2:
        own = {f: {l for l in lemmas(f) if l in numbered} for f in forms}
        if {numbered[0]} in own.values():
            return {f for f, of in own.items() if of and numbered[0] not in of}
    others = forms - {entry}
    readings = readings_of.get(entry, [])
    closed = readings and all("<prn>" in r or "<det>" in r for r in readings)
    if closed and len(others) >= 3 and not any(readings_of.get(f) for f in others):
        return others
    return set()


with open(sys.argv[3], "w", encoding="utf-8") as out:
    out.write("# Forms of a hunspell-ru entry that belong to a rarer word of the same\n"
              "# spelling, which the entry merges in: a form, then the entry. Written by\n"
              "# tools/qsm/make_ru_irregular.sh from hunspell-ru and apertium-rus-ukr.\n")
    for entry in sorted(forms_of):
        for form in sorted(rarer_homograph_forms(entry, forms_of[entry])):
            out.write(f"{form} {entry}\n")
PY
wc -l "$repository/tools/qsm/ru_RU.irregular"
