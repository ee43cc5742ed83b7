"""The media states that tp7xx-sim(1) and the README name for --media N are the ones the
simulator's printer reports for N.

Where a page names a code's state it quotes the status's words: in the option's list
(`7 "media presence - low"`), and in the sentence before an example that uses --media
(`... low on media ("media presence - low"):`). Each such claim is asked of a simulated printer
with that --media, its status decoded by the library."""

import os
import re

import tp7xx

TOP = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
PAGE = os.path.join(TOP, "packaging", "man", "tp7xx-sim.1.in")
README = os.path.join(TOP, "README.md")

MEDIA_TEXTS = {str(member) for member in tp7xx.MediaStatus}
CODE_AND_TEXT = re.compile(r'\b(\d+) "([^"]+)"')
MEDIA_OPTION = re.compile(r"--media\s+(\d+)")


def plain_page(path):
    """The page's text as it reads: requests dropped but the text of font macros, escapes
    undone, and an example block (.EX ... .EE) marked off by a line "```"."""
    lines = []
    with open(path, encoding="utf-8") as page:
        for line in page.read().splitlines():
            if line.startswith((".EX", ".EE")):
                lines.append("```")
                continue
            if line.startswith("."):
                name, _, rest = line[1:].partition(" ")
                line = rest.replace('"', "") if name in ("B", "BI", "BR", "I", "IR") else ""
            line = re.sub(r"\\f(\[[^\]]*\]|\(..|.)", "", line)
            lines.append(line.replace("\\-", "-").replace("\\e", "\\").replace("\\&", ""))
    return lines


def markdown(path):
    with open(path, encoding="utf-8") as text:
        return [re.sub(r"^```\w*$", "```", line) for line in text.read().splitlines()]


def option_list(paragraph, where):
    """The code "text" pairs of a paragraph that describes --media."""
    text = " ".join(line for _, line in paragraph)
    if not paragraph or "--media" not in text:
        return []
    return [("%s:%d" % (where, paragraph[0][0]), int(code), state)
            for code, state in CODE_AND_TEXT.findall(text) if state in MEDIA_TEXTS]


def claims(lines, where):
    """(where, code, text) for every state a text names for a --media code."""
    found = []
    paragraph, last_prose = [], []
    example = None  # while in an example: the media states the sentence before it quotes
    for number, line in enumerate(lines, 1):
        if line.strip() == "```":
            if example is None:
                found += option_list(paragraph, where)
                last_prose = paragraph or last_prose
                paragraph = []
                example = [state for state in re.findall(r'"([^"]+)"',
                                                         " ".join(l for _, l in last_prose))
                           if state in MEDIA_TEXTS]
            else:
                example, last_prose = None, []
            continue
        if example is not None:
            for code in MEDIA_OPTION.findall(line):
                assert example, ("%s:%d: an example with --media %s, but the sentence before it "
                                 "quotes no media state" % (where, number, code))
                found += [("%s:%d" % (where, number), int(code), state) for state in example]
        elif line.strip():
            paragraph.append((number, line))
        else:
            found += option_list(paragraph, where)
            last_prose = paragraph or last_prose
            paragraph = []
    return found + option_list(paragraph, where)


def test_every_media_state_the_pages_name_is_the_simulators(simulated_fleet_factory):
    page_claims = claims(plain_page(PAGE), "tp7xx-sim(1)")
    readme_claims = claims(markdown(README), "README.md")
    # The option's list in tp7xx-sim(1) names every code once.
    listed = sorted({code for _, code, _ in page_claims})
    assert listed == list(range(11)), page_claims
    assert readme_claims, "README.md names no media state for --media"

    every = page_claims + readme_claims
    codes = sorted({code for _, code, _ in every})
    sim = simulated_fleet_factory([{"media": code} for code in codes])
    with tp7xx.Fleet() as fleet:
        ids = {fleet.add_host(address): code for address, code in zip(sim.addresses, codes)}
        reported = {ids[r.printer]: str(r.status_info().media_status)
                    for r in fleet.poll(time_limit_ms=10000)}
    wrong = ["%s: --media %d is %r, not %r" % (where, code, reported[code], text)
             for where, code, text in every if reported[code] != text]
    assert not wrong, "\n".join(wrong)
