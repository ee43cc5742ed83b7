#!/usr/bin/env python3
"""Finds pipes that can fail at random in the project's bash scripts.

Under `set -o pipefail` a pipeline fails when any of its commands does. A reader that stops
early (`grep -q`, `grep -l`, `grep -m N`, `head`, `sed q`) closes the pipe while the writer may
still be writing; the writer then dies of SIGPIPE, and the pipeline fails although the reader
found what it looked for (`dpkg-deb -c PACKAGE | grep -q PATH` fails whenever the listing is
longer than the pipe's buffer). Capture the output first (`grep -q PATH <<<"$(dpkg-deb -c ...)"`)
or let the reader read everything.

  check_pipes.py ROOT    exit 1 and name every such pipe in the shell scripts under ROOT (the
                         files that start with a sh or bash #! line) that set pipefail
"""
import os
import re
import sys

# Build trees and packages hold no script of ours.
SKIPPED = {".git", "build", "dist", "__pycache__"}
SHELL = re.compile(rb"^#!\s*(/usr)?/bin/(env\s+)?(ba)?sh\b")

PIPEFAIL = re.compile(r"^\s*set\s+-[a-z]*o\s+pipefail|^\s*set\s+-o\s+pipefail", re.M)
# A pipe (not ||) into a reader that may stop before its input ends.
EARLY_READER = re.compile(
    r"(?<!\|)\|(?!\|)\s*(?:"
    r"grep\s+(?:-[A-Za-z]*[qlLm][A-Za-z]*\b|--quiet|--silent|--files-with|--max-count)"
    r"|head\b"
    r"|sed\s+(?:-[a-zA-Z]+\s+)*'[^']*q[0-9]*'"
    r")")


def logical_lines(text):
    """The script's commands with their continuation lines joined, each with its first line's
    number; comments dropped."""
    number, pending, start = 0, "", 0
    for number, line in enumerate(text.splitlines(), 1):
        stripped = line.split(" #", 1)[0] if not line.lstrip().startswith("#") else ""
        if not pending:
            start = number
        pending += stripped
        if pending.rstrip().endswith(("\\", "|", "&&")):
            pending = pending.rstrip().rstrip("\\") + " "
            continue
        yield start, pending
        pending = ""
    if pending:
        yield start, pending


def scripts(root):
    for folder, folders, files in os.walk(root):
        folders[:] = sorted(f for f in folders if f not in SKIPPED)
        for name in sorted(files):
            path = os.path.join(folder, name)
            try:
                with open(path, "rb") as file:
                    first = file.readline()
            except OSError:
                continue
            if SHELL.match(first):
                yield path


def main(arguments):
    if len(arguments) != 1:
        sys.exit(__doc__)
    found = []
    for path in scripts(arguments[0]):
        with open(path, encoding="utf-8") as script:
            text = script.read()
        if not PIPEFAIL.search(text):
            continue
        for number, line in logical_lines(text):
            if EARLY_READER.search(line):
                found.append("%s:%d: %s" % (os.path.relpath(path, arguments[0]), number,
                                             line.strip()))
    if found:
        print("pipes whose writer can die of SIGPIPE under pipefail (capture the output first):")
        print("\n".join(found))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
