#!/usr/bin/env python3
"""One reference page per C function, each a link to tp7xx(3), so that `man tp7xx_open_host`
opens the page that documents it, as `man printf` does for a C library.

  link_pages.py write FOLDER HEADER...
      FOLDER holds NAME.3.gz for every function the headers declare, each the one line
      ".so man3/tp7xx.3" (gzipped as Debian keeps pages: no name, no time), and nothing else
  link_pages.py check MAN3-FOLDER HEADER...
      every function of the headers has its NAME.3.gz there, linking to tp7xx.3.gz beside it,
      and there is no link for a function the headers no longer declare

The functions are read from the headers as check_pages.py reads them for tp7xx(3), which
documents each of them.
"""
import gzip
import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_pages import read_header  # noqa: E402

TARGET = "man3/tp7xx.3"
LINK = ".so %s\n" % TARGET


def functions(headers):
    names = set()
    for path in headers:
        declarations = read_header(path)[0]
        names.update(name for name, text in declarations.items()
                     if not text.startswith("typedef"))
    return sorted(names)


def write(folder, headers):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for name in functions(headers):
        with open(os.path.join(folder, name + ".3.gz"), "wb") as raw:
            with gzip.GzipFile(filename="", mode="wb", compresslevel=9, fileobj=raw,
                               mtime=0) as page:
                page.write(LINK.encode("ascii"))
    return 0


def check(folder, headers):
    problems = []
    if not os.path.isfile(os.path.join(folder, "tp7xx.3.gz")):
        problems.append("%s: tp7xx.3.gz, which the links lead to, is missing" % folder)
    wanted = functions(headers)
    for name in wanted:
        path = os.path.join(folder, name + ".3.gz")
        try:
            with gzip.open(path, "rt", encoding="ascii") as page:
                text = page.read()
        except OSError as error:
            problems.append("%s: no link page for %s (%s)" % (folder, name, error))
            continue
        if text != LINK:
            problems.append("%s: %s.3.gz is not the link %r but %r" % (folder, name, LINK, text))
    for file in sorted(os.listdir(folder)):
        name = file[:-len(".3.gz")] if file.endswith(".3.gz") else None
        if name and name != "tp7xx" and name not in wanted:
            problems.append("%s: %s links a function the headers no longer declare" %
                            (folder, file))
    for text in problems:
        print(text)
    return 1 if problems else 0


def main(argv):
    if len(argv) >= 4 and argv[1] == "write":
        return write(argv[2], argv[3:])
    if len(argv) >= 4 and argv[1] == "check":
        return check(argv[2], argv[3:])
    sys.exit(__doc__)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
