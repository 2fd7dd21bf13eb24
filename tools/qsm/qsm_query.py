"""Asks a built qsm for the forms of words over its pipe, as the program does."""
import os
import subprocess


def ask_qsm(qsm, words, ini="qsm.ini"):
    """Maps each word to the list of forms qsm gives (run in qsm's folder)."""
    query = "".join(w + "\r\n" for w in words).encode()
    out = subprocess.run([qsm, ini, "N"], cwd=os.path.dirname(qsm), input=query,
                         capture_output=True, check=True).stdout.decode()
    answers, current = [], None
    for line in out.split("\r\n")[1:]:
        if line.startswith("? "):
            current = []
        elif line == ">":
            answers.append(current)
            current = None
        elif current is not None:
            current.append(line)
    return dict(zip(words, answers))
