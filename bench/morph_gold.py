"""Scores qsm (and, when asked, Apertium) against the gold tables; run by morph_gold.sh."""
import glob
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools", "qsm"))
from qsm_query import ask_qsm  # noqa: E402


def read_gold(path):
    table = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            if not line.strip() or line.startswith("#"):
                continue
            word, _, forms = line.rstrip("\n").split("\t")
            table[word] = forms.split()
    return table


def fold(word):
    return word.replace("ё", "е").replace("Ё", "Е")


def score(gold, given, verbose, name):
    right = given_count = gold_count = 0
    for word, forms in gold.items():
        want = {fold(f) for f in forms}
        got = {fold(f) for f in given.get(word, [])}
        right += len(want & got)
        given_count += len(got)
        gold_count += len(want)
        if verbose and want != got:
            print(f"  {name} {word}: extra {sorted(got - want)} missing {sorted(want - got)}")
    precision = right / given_count if given_count else 0.0
    return precision, right / gold_count


def apertium_forms(gold, candidates):
    """A word's forms: the candidates Apertium's analyser gives that word as lemma."""
    analyser = "/usr/share/apertium/apertium-rus-ukr/rus-ukr.automorf.bin"
    words = sorted(candidates)
    out = subprocess.run(["lt-proc", analyser], input="\n".join(words).encode(),
                         capture_output=True, check=True).stdout.decode()
    forms = {w: set() for w in gold}
    for unit in out.split("^")[1:]:
        surface, *readings = unit.split("$")[0].split("/")
        for reading in readings:
            lemma = reading.split("<")[0]
            participle = any(t in reading for t in ("<pp>", "<pprs>", "<pii>", "<pprs>"))
            if lemma in forms and not participle:
                forms[lemma].add(surface)
    return forms


def ini_without_russian_list(qsm, folder):
    """qsm.ini less its lists of Russian forms: hunspell-ru alone."""
    bin_dir = os.path.dirname(qsm)
    path = os.path.join(folder, "qsm.ini")
    section = ""
    with open(os.path.join(bin_dir, "qsm.ini"), encoding="utf-8") as f, \
            open(path, "w", encoding="utf-8") as out:
        for line in f:
            if line.startswith("["):
                section = line.strip()
            key, _, value = line.partition("=")
            if section == "[ru_RU]" and key.strip() in ("irregular", "not forms"):
                continue
            if value and key.strip() != "inflections" and not value.startswith("/") \
                    and section != "[Dictionaries]":
                line = key + "=" + os.path.join(bin_dir, value)
            out.write(line)
    return path


def main():
    qsm, gold_dir, apertium, verbose = sys.argv[1], sys.argv[2], sys.argv[3] == "1", sys.argv[4] == "1"
    print(f"{'':28} {'precision':>10} {'recall':>8}")
    for language, name in (("en", "English"), ("ru", "Russian")):
        # Words held out from tuning, each set scored apart (en.tsv, en_2.tsv, ...).
        for path in sorted(glob.glob(os.path.join(gold_dir, "held_out", language + "*.tsv"))):
            label = "held out " + os.path.basename(path)[:-len(".tsv")]
            held_out = read_gold(path)
            p, r = score(held_out, ask_qsm(qsm, list(held_out)), verbose, label)
            print(f"{name + ' qsm, ' + label:28} {p:10.3f} {r:8.3f}")
        gold = read_gold(os.path.join(gold_dir, language + ".tsv"))
        given = ask_qsm(qsm, list(gold))
        p, r = score(gold, given, verbose, "qsm")
        print(f"{name + ' qsm':28} {p:10.3f} {r:8.3f}")
        if language == "ru":
            with tempfile.TemporaryDirectory() as folder:
                alone = ask_qsm(qsm, list(gold), ini_without_russian_list(qsm, folder))
            p, r = score(gold, alone, verbose, "hunspell")
            print(f"{'Russian hunspell-ru alone':28} {p:10.3f} {r:8.3f}")
        if apertium and language == "ru":
            # Candidates: every form of the gold words and every form qsm gives.
            candidates = {f for forms in gold.values() for f in forms}
            candidates |= {f for forms in given.values() for f in forms}
            p, r = score(gold, apertium_forms(gold, candidates), verbose, "apertium")
            print(f"{name + ' Apertium analyser':28} {p:10.3f} {r:8.3f}")


main()
