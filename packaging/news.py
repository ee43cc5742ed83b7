#!/usr/bin/env python3
"""Reads NEWS.md and writes what the packages say about their changes.

  news.py NEWS.md VERSION debian-changelog SOURCE REVISION MAINTAINER OUT.gz
      the Debian changelog (changelog.Debian.gz): one entry per release up to VERSION, newest
      first, each "SOURCE (X.Y.Z-REVISION) stable; urgency=medium" with the release's items
  news.py NEWS.md VERSION upstream-changelog OUT.gz
      NEWS.md itself as plain text (changelog.gz), without the note on how it is kept
  news.py NEWS.md VERSION release-notes
      the items of VERSION as plain text, for the NuGet package's releaseNotes
  news.py NEWS.md VERSION date
      VERSION's release date (YYYY-MM-DD), for the reference pages

A release is a heading "## X.Y.Z (YYYY-MM-DD)" with "- " items under it. VERSION without a
heading of its own is the release being made: it takes the items under "## Unreleased", dated
SOURCE_DATE_EPOCH (or NEWS.md's time), and its Debian entry goes to UNRELEASED, as dch has it.
Any other VERSION (older than the newest heading, or with nothing to say) is an error: the
packages would claim changes they do not have.
"""
import datetime
import email.utils
import gzip
import os
import re
import sys
import textwrap

RELEASE = re.compile(r"^## (\d+\.\d+\.\d+) \((\d{4}-\d{2}-\d{2})\)\s*$")
UNRELEASED = re.compile(r"^## Unreleased\s*$")
KEEPING_NOTE = re.compile(r"<!--.*?-->\n*", re.S)


class Release:
    def __init__(self, version, date):
        self.version = version
        self.date = date  # datetime.date, or None while unreleased
        self.items = []   # each a list of words: the item's text, Markdown as written


def version_key(version):
    return tuple(int(part) for part in version.split("."))


def plain(words):
    """An item in plain words: `code` loses its backticks, nothing else changes."""
    return " ".join(words).replace("`", "")


def read_releases(path):
    releases, current, item = [], None, None
    with open(path, encoding="utf-8") as news:
        text = KEEPING_NOTE.sub("", news.read())
    for number, line in enumerate(text.splitlines(), 1):
        release, unreleased = RELEASE.match(line), UNRELEASED.match(line)
        if release or unreleased:
            current = Release(*release.groups()) if release else Release(None, None)
            if release:
                current.date = datetime.date.fromisoformat(current.date)
            releases.append(current)
            item = None
        elif line.startswith("#"):
            item = None
        elif current is None or not line.strip():
            item = None if line.strip() == "" else item
        elif line.startswith("- "):
            item = line[2:].split()
            current.items.append(item)
        elif line.startswith("  ") and item is not None:
            item.extend(line.split())
        else:
            # A paragraph of its own ("The first release.") reads as an item.
            item = line.split()
            current.items.append(item)
    return releases


def fail(message):
    sys.exit("news.py: %s" % message)


def releases_up_to(releases, version):
    """The releases the build of VERSION includes, newest first; the first is VERSION's own."""
    dated = [r for r in releases if r.version is not None]
    for a, b in zip(dated, dated[1:]):
        if version_key(a.version) <= version_key(b.version):
            fail("NEWS.md: %s is listed above %s; the newest release comes first" %
                 (a.version, b.version))
    older = [r for r in dated if version_key(r.version) <= version_key(version)]
    if older and older[0].version == version:
        return older
    if dated and version_key(dated[0].version) > version_key(version):
        fail("NEWS.md has no release %s, and %s is newer" % (version, dated[0].version))
    unreleased = [r for r in releases if r.version is None and r.items]
    if not unreleased:
        fail("NEWS.md has no entry for %s: give the items under \"## Unreleased\" or a heading "
             "\"## %s (YYYY-MM-DD)\"" % (version, version))
    current = unreleased[0]
    current.version = version
    return [current] + older


def build_time(path):
    stamp = os.environ.get("SOURCE_DATE_EPOCH")
    seconds = int(stamp) if stamp else int(os.stat(path).st_mtime)
    return datetime.datetime.fromtimestamp(seconds, datetime.timezone.utc)


def write_gzip(path, text):
    # No name and no time in the header, the most compression: the same bytes from the same text,
    # as Debian keeps its documentation.
    with open(path, "wb") as raw:
        with gzip.GzipFile(filename="", mode="wb", compresslevel=9, fileobj=raw, mtime=0) as out:
            out.write(text.encode("utf-8"))


def debian_changelog(releases, news_path, source, revision, maintainer):
    entries = []
    for release in releases:
        if release.date is None:
            distribution, when = "UNRELEASED", build_time(news_path)
        else:
            distribution = "stable"
            when = datetime.datetime.combine(release.date, datetime.time(),
                                             datetime.timezone.utc)
        lines = ["%s (%s-%s) %s; urgency=medium" % (source, release.version, revision,
                                                    distribution), ""]
        for item in release.items:
            lines += textwrap.wrap(plain(item), width=78, initial_indent="  * ",
                                   subsequent_indent="    ", break_on_hyphens=False)
        lines += ["", " -- %s  %s" % (maintainer, email.utils.format_datetime(when)), ""]
        entries.append("\n".join(lines))
    return "\n".join(entries)


def main(argv):
    if len(argv) < 4:
        fail("usage: news.py NEWS.md VERSION debian-changelog|upstream-changelog|release-notes|date ...")
    news_path, version, command, rest = argv[1], argv[2], argv[3], argv[4:]
    releases = releases_up_to(read_releases(news_path), version)
    if command == "debian-changelog" and len(rest) == 4:
        source, revision, maintainer, out = rest
        write_gzip(out, debian_changelog(releases, news_path, source, revision, maintainer))
    elif command == "upstream-changelog" and len(rest) == 1:
        with open(news_path, encoding="utf-8") as news:
            write_gzip(rest[0], KEEPING_NOTE.sub("", news.read()))
    elif command == "release-notes" and not rest:
        print("\n".join("- " + plain(item) for item in releases[0].items))
    elif command == "date" and not rest:
        date = releases[0].date or build_time(news_path).date()
        print(date.isoformat())
    else:
        fail("unknown command or wrong arguments: %s" % " ".join(argv[3:]))


if __name__ == "__main__":
    main(sys.argv)
