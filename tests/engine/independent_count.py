#!/usr/bin/env python3
"""An independent word counter for checking the engine: the same word
definition written the plain way (whole files, Python's own Unicode tables),
compared with the rows of the engine's index.

Usage: independent_count.py QS_BINARY WORK_FOLDER (TEXT... | --corpus FOLDER)
Writes a project over the texts (with --corpus: every plain text under the
folder), runs the engine on it, and compares every item and frequency
(words, ignore case, order of first occurrence)."""
import html
import re
import subprocess
import sys
import unicodedata
from collections import Counter
from pathlib import Path


def decode(data: bytes) -> str:
    try:
        return data.decode("utf-8")
    except UnicodeDecodeError:
        return data.decode("cp1251", errors="replace")


class Separators(dict):
    """str.translate table: every character that is not a letter, a decimal
    digit or a combining mark becomes a blank (worked out once per character)."""

    def __missing__(self, cp):
        category = unicodedata.category(chr(cp))
        keep = category[0] == "L" or category in ("Nd", "Mn", "Mc", "Me")
        self[cp] = cp if keep else 32
        return self[cp]


SEPARATORS = Separators()
MARKS = frozenset(chr(cp) for cp in range(0x110000) if unicodedata.category(chr(cp))[0] == "M")


SOFT_HYPHENS = re.compile("\u00ad+")


def in_word(char: str) -> bool:
    return SEPARATORS[ord(char)] != 32


def without_joining_soft_hyphens(text: str) -> str:
    # A soft hyphen between word characters is invisible: the word goes on.
    def joined(match):
        start, end = match.start(), match.end()
        inside = start > 0 and end < len(text) and in_word(text[start - 1]) and in_word(text[end])
        return "" if inside else match.group()

    return SOFT_HYPHENS.sub(joined, text)


def lower_words(text: str):
    tokens = without_joining_soft_hyphens(text.lower()).translate(SEPARATORS).split()
    # Combining marks after a separator belong to no word.
    return [t.lstrip("".join(MARKS & set(t))) if t[0] in MARKS else t for t in tokens]


def count(paths):
    counts = Counter()
    for path in paths:
        counts.update(w for w in lower_words(decode(Path(path).read_bytes())) if w)
    return counts


ROW = re.compile(r"<tr><td>\d+</td><td>(.*?)</td><td>(\d+)</td>")


def main():
    qs, work, texts = sys.argv[1], Path(sys.argv[2]), sys.argv[3:]
    if texts[:1] == ["--corpus"]:
        texts = sorted(str(p) for p in Path(texts[1]).rglob("*")
                       if p.is_file() and p.suffix.lower() not in (".htm", ".html", ".md"))
    work.mkdir(parents=True, exist_ok=True)
    index = work / "index.htm"
    project = work / "check.qs"
    lines = ["[InputWordsSet]", "{0:Input Texts Set}", *texts,
             "[Options]", "Order=0", "WordType=1", "IgnoreCase=TRUE", "CodePage=UTF8",
             "Delimeters=", "ExtendedSymbols=", "XOperation=3", f"OutputFile={index}"]
    project.write_bytes(("\r\n".join(lines) + "\r\n").encode("utf-8"))
    run = subprocess.run([qs, "@@" + str(project)], capture_output=True)
    if run.returncode != 0:
        print("engine failed:", run.stderr.decode(errors="replace"))
        return 1
    engine = Counter()
    for item, frequency in ROW.findall(index.read_text(encoding="utf-8")):
        engine[html.unescape(item)] += int(frequency)
    expected = count(texts)
    if engine == expected:
        print(f"{len(expected)} items, {sum(expected.values())} words agree")
        return 0
    missing = [(w, n) for w, n in expected.items() if engine.get(w) != n][:20]
    extra = [(w, n) for w, n in engine.items() if w not in expected][:20]
    print(f"engine {len(engine)} items / {sum(engine.values())} words, "
          f"independent {len(expected)} / {sum(expected.values())}")
    print("differing:", missing)
    print("only in the engine:", extra)
    return 1


if __name__ == "__main__":
    sys.exit(main())
