#!/usr/bin/env python3
"""Lists the functions longer than a limit (default 80 lines) in C++ sources.

Usage: scripts/long_functions.py [--limit N] FOLDER...

A function is a brace block opened after a closing parenthesis (possibly
followed by qualifiers, an initializer list or a trailing return type) at
namespace or class level; lambdas inside a function count towards it.
Strings, characters and comments are skipped. Data tables (an initializer
after '=') are not functions and are not listed.
"""
import pathlib
import re
import sys


def strip(text):
    """The text with comments, strings and character literals blanked."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c == 'R' and text.startswith('R"', i) and (i == 0 or not text[i - 1].isalnum()):
            m = re.match(r'R"([^(\s]*)\(', text[i:])
            end = text.find(")" + m.group(1) + '"', i) if m else -1
            j = n if end < 0 else end + len(m.group(1)) + 2
            out.append('""' + re.sub(r"[^\n]", "", text[i:j]))
            i = j
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            out.append(c + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def functions(path):
    text = strip(path.read_text(encoding="utf-8", errors="replace"))
    stack = []  # (kind, start line, name)
    line = 1
    for k, c in enumerate(text):
        if c == "\n":
            line += 1
        elif c == "{":
            head = text[max(0, k - 400):k]
            head = head[head.rfind(";") + 1:]
            head = head[max(head.rfind("{"), head.rfind("}")) + 1:]
            inside = any(kind == "function" for kind, _, _ in stack)
            is_function = (not inside and re.search(r"\)\s*[\w\s:,&*<>(){}\->\[\]]*$", head)
                           and not re.search(r"=\s*$", head.strip()) and
                           not re.match(r"\s*(if|for|while|switch|catch)\b", head.strip()))
            name = re.sub(r"\s+", " ", head.strip())[:90]
            stack.append(("function" if is_function else "block", line, name))
        elif c == "}" and stack:
            kind, start, name = stack.pop()
            if kind == "function":
                yield start, line, name


def main(argv):
    limit = 80
    if len(argv) > 1 and argv[0] == "--limit":
        limit, argv = int(argv[1]), argv[2:]
    found = False
    for folder in argv:
        for path in sorted(pathlib.Path(folder).rglob("*")):
            if path.suffix not in (".cpp", ".h", ".cc", ".hpp"):
                continue
            for start, end, name in functions(path):
                if end - start + 1 > limit:
                    found = True
                    print(f"{path}:{start}: {end - start + 1} lines: {name}")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
