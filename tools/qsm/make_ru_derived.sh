#!/bin/bash
# Writes two lists of Russian forms that hunspell-ru keeps as entries of their
# own and links to nothing, each with its lemma, found by rule:
# - tools/qsm/ru_RU.prefixed: forms of verbs with a prefix (выйду, вышел of
#   выйти; унёс of унести; сотру of стереть), taken over from a verb of the
#   same stem with another prefix or none (зайду, зашёл of зайти; нёс of
#   нести; тру of тереть, see ru_RU.missing). A verb takes them only for what
#   its own forms lack, the present and imperative or the past, and only the
#   forms hunspell-ru spells, with е for ё where the prefix вы- takes the
#   stress (вынес).
# - tools/qsm/ru_RU.short: the short forms and comparative of an adjective
#   whose entry makes none (пьян, пьяна, пьяно, пьяны of пьяный; чёрен,
#   черна of чёрный), where its masculine and feminine are flagless entries
#   that no other word's rules make and no list links, and the neuter is
#   the adverb its Z rule makes.
# - tools/qsm/ru_RU.past: the past of a verb in -нуть, -сти, -зти whose
#   entry makes none, kept as an entry of the stem that makes the past only
#   (гас, гасла of гаснуть; тряс, трясла of трясти; замёрз of замёрзнуть).
# Run again when hunspell-ru or the lists change.
# Usage: tools/qsm/make_ru_derived.sh [build folder]   (builds qsm and qsm_entry_forms)
set -euo pipefail
repository=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$repository/build/dev}" && pwd)
cmake --build "$build" --target qsm qsm_entry_forms > /dev/null
flags=$(sed -n '/^\[ru_RU\]/,/^\[/s/^inflections=//p' "$repository/tools/qsm/qsm.ini")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bin/qsm_entry_forms" /usr/share/hunspell/ru_RU "$flags" > "$work/forms.tsv"
"$build/bin/qsm_entry_forms" /usr/share/hunspell/ru_RU Z > "$work/adverbs.tsv"
# The settings without these lists, so that a run does not feed on the last.
grep -v '^irregular=ru_RU.\(prefixed\|short\|past\)$' "$build/bin/qsm.ini" > "$build/bin/qsm.underived.ini"
trap 'rm -rf "$work" "$build/bin/qsm.underived.ini"' EXIT
lists=$repository/tools/qsm
python3 - "$work/forms.tsv" "$build/bin/qsm" qsm.underived.ini "$work/adverbs.tsv" \
  /usr/share/hunspell/ru_RU.dic "$lists/ru_RU.irregular" "$lists/ru_RU.missing" \
  "$lists/ru_RU.prefixed" "$lists/ru_RU.short" "$lists/ru_RU.past" <<'PY'
import os
import re
import sys

sys.path.insert(0, os.path.dirname(sys.argv[6]))
from qsm_query import ask_qsm  # noqa: E402

makers = {}  # a form, and the entries whose rules make it
entry_forms = {}
for line in open(sys.argv[1], encoding="utf-8"):
    entry, form = line.rstrip("\n").split("\t")
    makers.setdefault(form, set()).add(entry)
    entry_forms.setdefault(entry, set()).add(form)
entries = set(entry_forms)
# Infinitives: -ть, -чь, and -ти after с, з, д, й (нести, везти, идти,
# найти), not the imperatives in -ти (прочти, изобрети).
verbs = sorted(e for e in entries if re.fullmatch(r"[а-яё]+(ть|чь|[сздй]ти)(ся|сь)?", e))


def forms_of(words):
    return ask_qsm(sys.argv[2], words, sys.argv[3])


def core(form):
    return form[:-2] if form.endswith(("ся", "сь")) else form


def groups(verb, forms):
    """A verb's forms but the infinitive: those of the past (with the past
    adverbial participle) and those of the present (with the imperative).
    A past shares its stem with the feminine in -ла (нёс, несла; шёл, шла;
    but the imperative пошли is no past: there is no пошла)."""
    def folded(form):
        return core(form).replace("ё", "е")
    stems = {folded(f)[:-2] for f in forms if folded(f).endswith("ла")}

    def is_past(form):
        w = folded(form)
        return (w in stems or (w[:-1] in stems and w[-1] in "лв")
                or (w[:-2] in stems and w[-2:] in ("ла", "ло", "ли", "ел"))
                or (w[:-3] in stems and w.endswith("вши")))
    past = {f for f in forms if is_past(f)}
    return past, set(forms) - past - {verb}


def lacks(past, present):
    """Whether the verb lacks its past, and its present."""
    return (not any(core(f).endswith("ла") for f in past),
            not any(core(f).endswith(("ет", "ёт", "ит", "ут", "ют", "ат", "ят")) for f in present))



PREFIXES = sorted("в во вз взо вс вы до за из изо ис на над надо недо о об обо обез обес от "
                  "ото пере по под подо пре пред предо при про раз разо рас с со у воз вос "
                  "низ нис".split(), key=len, reverse=True)
WITH_VOWEL = {"во", "взо", "изо", "обо", "ото", "подо", "надо", "предо", "разо", "со"}


def spellings(prefix, rest):
    """The prefix as it stands and with its vowel added or dropped before a
    stem of other consonants (стереть: сотру), вы- taking the stress (вынес)."""
    ways = {prefix + rest}
    if prefix in WITH_VOWEL:
        ways.add(prefix[:-1] + rest)
    elif prefix + "о" in WITH_VOWEL:
        ways.add(prefix + "о" + rest)
    if prefix == "вы":
        ways |= {w.replace("ё", "е") for w in ways}
    return ways


all_forms = forms_of(verbs)
split = {v: groups(v, all_forms.get(v, [v])) for v in verbs}
verb_set = set(verbs)
links, candidates = {}, {}
for verb in verbs:
    past, present = split[verb]
    no_past, no_present = lacks(past, present)
    if not no_past and not no_present:
        continue
    own = set(all_forms.get(verb, []))
    made = set()
    for prefix in PREFIXES:
        stem = verb[len(prefix):]
        if not verb.startswith(prefix) or len(stem) < 3:
            continue
        # The verb without its prefix where it is one (спеть: петь, not
        # сопеть), else the verbs of the stem with another (выйти: зайти).
        others = [""] if stem in verb_set else PREFIXES
        for other_prefix in others:
            source = other_prefix + stem
            if source == verb or source not in verb_set:
                continue
            source_past, source_present = split[source]
            source_no_past, source_no_present = lacks(source_past, source_present)
            wanted = (source_past if no_past and not source_no_past else set()) | \
                     (source_present if no_present and not source_no_present else set())
            for form in wanted:
                if form.startswith(other_prefix):
                    made |= spellings(prefix, form[len(other_prefix):]) & makers.keys()
    if made - own:
        candidates[verb] = (made, own)
# Only forms that no other lemma has (вел is вести's, whatever ел of есть
# suggests for весть; выдут is выдуть's): all the forms a form has today
# are among those made, for this verb or another (вышли: выйти, выслать).
all_made = {f for made, own in candidates.values() for f in made - own}
forms_now = forms_of(sorted(all_made))
for verb, (made, own) in candidates.items():
    for form in made - own:
        if set(forms_now[form]) <= all_made | own:
            links.setdefault(form, set()).add(verb)


def write(path, what, links):
    with open(path, "w", encoding="utf-8") as out:
        out.write(f"# {what}: a form, then its lemmas.\n# Written by "
                  "tools/qsm/make_ru_derived.sh from hunspell-ru and the other lists.\n")
        for form in sorted(links):
            out.write(form + " " + " ".join(sorted(links[form])) + "\n")


write(sys.argv[8], "Forms of Russian verbs with a prefix taken over from a verb of the\n"
      "# same stem", links)

# Short forms. The forms the lists link, and their lemmas (он, сам: no
# short forms of оный, самый).
listed, listed_lemmas = set(links), set()
for path in sys.argv[6:8]:
    for line in open(path, encoding="utf-8"):
        words = line.split()
        if len(words) >= 2 and not line.startswith("#"):
            listed.add(words[0])
            listed_lemmas.update(words[1:])
flagless = set()
with open(sys.argv[5], encoding="utf-8") as dic:
    next(dic)
    flagless = {line.strip() for line in dic if "/" not in line}
adverbs = {}
for line in open(sys.argv[4], encoding="utf-8"):
    entry, form = line.rstrip("\n").split("\t")
    adverbs.setdefault(entry, set()).add(form)


def bare(word):
    return word in flagless and makers.get(word) == {word} and word not in listed_lemmas


def spelt(word):
    """The word as it stands or with е for ё, where it is a bare entry."""
    return {w for w in (word, word.replace("ё", "е")) if bare(w)}


def masculines(stem):
    """пьян of пьян-ый, and with a vowel before the last consonant: чёрен,
    хитёр, недурён, долог (горьк-: горек)."""
    out = {stem}
    if len(stem) >= 3 and stem[-1] not in VOWELS:
        head, last = stem[:-1], stem[-1]
        if head[-1] in "ьй":
            out.add(head[:-1] + "е" + last)
        elif head[-1] not in VOWELS:
            out |= {head + vowel + last for vowel in "еёо"}
    return out


VOWELS = "аеёиоуыэюя"
short = {}
for adjective, forms in entry_forms.items():
    stem = adjective[:-2]
    if not re.fullmatch(r"[а-яё]+(ый|ий|ой)", adjective) or not (
            stem + "ого" in forms or stem + "его" in forms):
        continue
    plural = stem + ("и" if stem[-1] in "кгхжшщч" else "ы")
    masculine = {m for m in masculines(stem) if bare(m) and m not in listed}
    feminine = spelt(stem + "а")
    if stem + "а" in forms or plural in forms or not masculine or not feminine:
        continue
    found = masculine | feminine | spelt(stem + "о") | spelt(plural)
    comparatives = {stem + "ее", stem + "ей"}
    comparatives |= {c.replace("ё", "е") for c in comparatives}
    found |= {c for c in comparatives if c in makers and makers[c] <= comparatives}
    found |= adverbs.get(adjective, set()) & {stem + "о"}
    short[adjective] = found
have = forms_of(sorted(short))
short_links = {}
for adjective, found in short.items():
    for form in found - set(have[adjective]):
        short_links.setdefault(form, set()).add(adjective)
write(sys.argv[9], "Short forms and comparatives of Russian adjectives whose entries\n"
      "# make none", short_links)

# The past kept as an entry of its own: the stem of the infinitive less
# -нуть or -ти, as it stands or with ё for е or е for ё, whose rules make
# the past and nothing else (гас: гасла, гасло, гасли).
past_links = {}
for verb in verbs:
    past, present = split[verb]
    if not lacks(past, present)[0]:
        continue
    if verb.endswith("нуть"):
        stem = verb[:-4]
    elif verb.endswith(("сти", "зти")):
        stem = verb[:-2]
    else:
        continue
    for masculine in {stem, stem.replace("ё", "е"), stem.replace("е", "ё")}:
        made = entry_forms.get(masculine, set())
        endings = {masculine} | {masculine[:-1] + masculine[-1] + e for e in ("ла", "ло", "ли")}
        folded = {f.replace("ё", "е") for f in endings}
        if (len(masculine) > 1 and masculine + "ла" in made and makers.get(masculine) == {masculine}
                and all(f.replace("ё", "е") in folded for f in made)
                and all(makers[f] == {masculine} for f in made)):
            for form in made:
                past_links.setdefault(form, set()).add(verb)
write(sys.argv[10], "The past of Russian verbs kept as an entry of its own", past_links)
PY
wc -l "$lists/ru_RU.prefixed" "$lists/ru_RU.short" "$lists/ru_RU.past"
