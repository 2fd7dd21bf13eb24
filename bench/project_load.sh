#!/bin/bash
# Loads project files of 100,000 file lines (UTF-8 and a legacy Windows-1251
# one) and prints each phase beside a bare line split. "load" is the whole of
# reading the file, decoding, parsing, building the tree and collecting texts;
# the goal is well under a second. "format" writes the tree back (every
# node taken as an existing file, so no file system calls are timed).
# Usage: bench/project_load.sh [build folder]   (default: build/release)
set -euo pipefail
repository=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$repository/build/release}" && pwd)
driver=$build/bench/bench_project_load
[[ -x $driver ]] || { echo "no $driver: build the target bench_project_load first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$work" <<'PY'
import sys
work = sys.argv[1]
def project(folder, files_per_folder=100, folders=1000):
    lines = ["[InputWordsSet]", "{0:Набор входных текстов}"]
    for f in range(folders):
        lines.append(f"{{1:{folder}/Том {f}}}")
        lines.extend(f"{folder}/Том {f}/глава {n}.txt" for n in range(files_per_folder))
    lines += ["[ExcludedWordsSet]", "{0:Набор исключений}", "[SearchTemplates]", "дом*",
              "[SearchWordForms]", "дома", "[Options]", "Order=1", "Top=0,0", "CodePage=WIN"]
    return "\r\n".join(lines) + "\r\n"
text = project("/home/пользователь/Тексты")
open(f"{work}/utf8-100k.qs", "wb").write(text.encode("utf-8"))
open(f"{work}/cp1251-100k.qs", "wb").write(text.encode("cp1251"))
flat = "\r\n".join(["[InputWordsSet]", "{0:In}"] + [f"/data/texts/file{n:06}.txt" for n in range(100000)]) + "\r\n"
open(f"{work}/flat-100k.qs", "wb").write(flat.encode())
PY

"$driver" "$work/utf8-100k.qs" "$work/cp1251-100k.qs" "$work/flat-100k.qs"
