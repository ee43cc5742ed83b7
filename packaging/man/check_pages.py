#!/usr/bin/env python3
"""Checks the reference pages against what they describe, so that neither drifts unseen.

  check_pages.py c-api PAGE HEADER...
      tp7xx(3) against the public headers: every function and callback type with its prototype
      in SYNOPSIS as the header declares it, every function in an ".SS" entry, every result code
      and constant in bold, every structure in an ".SS" entry that names each of its fields;
      and nothing in SYNOPSIS that the headers no longer declare
  check_pages.py tool PAGE PROGRAM
      tp7xx(1) against the built tool: an ".SS" entry for every subcommand (nested ones as
      "ethernet get"), naming every option of its --help, the program's own options in OPTIONS;
      no entry for a subcommand the tool lacks
  check_pages.py simulator PAGE PROGRAM
      tp7xx-sim(1): every option of the simulator's --help in OPTIONS
  check_pages.py render PAGE...
      each page formats without a groff warning, and no line of it is wider than 80 columns

Every failure names the page, the entry and what is missing, and the run goes on to list them
all; the exit status is 1 when anything is missing.
"""
import re
import shlex
import subprocess
import sys

FONT_MACROS_SPACED = {"B", "I", "SM", "SB"}
FONT_MACROS_ALTERNATING = {"BI", "IB", "BR", "RB", "IR", "RI"}
problems = []


def problem(text):
    problems.append(text)


def unescape(text):
    """A roff text as it reads: fonts dropped, the usual escapes as their characters."""
    text = re.sub(r"\\f(\[[^\]]*\]|\(..|.)", "", text)
    for escape, character in (("\\-", "-"), ("\\e", "\\"), ("\\(aq", "'"), ("\\(dq", '"'),
                              ("\\&", ""), ("\\ ", " "), ("\\|", "")):
        text = text.replace(escape, character)
    return text


def plain_line(line):
    """One line of a page in plain text ("" for a request that prints nothing)."""
    if not line.startswith("."):
        return unescape(line)
    if line.startswith(".\\\""):
        return ""
    name, _, rest = line[1:].partition(" ")
    try:
        arguments = shlex.split(rest, posix=True) if rest else []
    except ValueError:
        arguments = rest.split()
    if name in FONT_MACROS_SPACED:
        return unescape(" ".join(arguments))
    if name in FONT_MACROS_ALTERNATING:
        return unescape("".join(arguments))
    if name in ("SH", "SS"):
        return unescape(" ".join(arguments))
    return ""


class Page:
    """A page as sections (.SH) of entries (.SS), each entry its lines in plain text."""

    def __init__(self, path):
        self.path = path
        with open(path, encoding="utf-8") as page:
            self.lines = page.read().splitlines()
        self.sections = {}  # section -> {entry -> [plain lines]}; "" is the text before an .SS
        self.bold = set()
        section, entry = "", ""
        for line in self.lines:
            if line.startswith(".SH"):
                section, entry = plain_line(line), ""
                self.sections.setdefault(section, {"": []})
                continue
            if line.startswith(".SS"):
                entry = plain_line(line)
                self.sections.setdefault(section, {"": []}).setdefault(entry, [])
                continue
            self.sections.setdefault(section, {"": []}).setdefault(entry, []).append(
                plain_line(line))
            self.bold.update(self.bold_words(line))

    @staticmethod
    def bold_words(line):
        words = []
        name, _, rest = line[1:].partition(" ") if line.startswith(".") else ("", "", "")
        if name in ("B", "BR", "BI") or name == "RB":
            try:
                arguments = shlex.split(rest)
            except ValueError:
                arguments = rest.split()
            first_bold = 0 if name in ("B", "BR", "BI") else 1
            step = 1 if name == "B" else 2
            for argument in arguments[first_bold::step]:
                words += re.findall(r"[A-Za-z_][A-Za-z0-9_]*", unescape(argument))
        for bold in re.findall(r"\\fB(.*?)\\f[RPI]", line):
            words += re.findall(r"[A-Za-z_][A-Za-z0-9_]*", unescape(bold))
        return words

    def entries(self, section):
        return self.sections.get(section, {})

    def text(self, section, entry=None):
        entries = self.entries(section)
        chosen = entries.values() if entry is None else [entries.get(entry, [])]
        return "\n".join(line for lines in chosen for line in lines)

    def names_of_entries(self, *sections):
        """Every name an ".SS" entry of these sections stands for ("a, b" is two)."""
        names = set()
        for section in sections:
            for entry in self.entries(section):
                names.update(name.strip() for name in entry.split(",") if name.strip())
        return names


def squeezed(text):
    return re.sub(r"\s+", "", text)


# ---- tp7xx(3) against the headers -----------------------------------------------------------

def read_header(path):
    with open(path, encoding="utf-8") as header:
        text = header.read()
    code = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    code = re.sub(r"//[^\n]*", " ", code)
    defines = code
    code = re.sub(r"^\s*#[^\n]*", " ", code, flags=re.M)
    declarations = {}
    for match in re.finditer(r"\bTP7XX(?:_NATIVE)?_API\s+([^;]+);", code):
        declaration = match.group(1)
        name = re.search(r"(\w+)\s*\(", declaration).group(1)
        declarations[name] = declaration + ";"
    for match in re.finditer(r"\btypedef\s+[^;{}]*\(\s*\*\s*(\w+)\s*\)[^;]*;", code):
        declarations[match.group(1)] = match.group(0)
    constants = set()
    for match in re.finditer(r"\benum\s*\w*\s*\{(.*?)\}", code, flags=re.S):
        constants.update(re.findall(r"\b(TP7XX_\w+)\s*=", match.group(1)))
    for name in re.findall(r"^\s*#\s*define\s+(TP7XX_\w+)", defines, flags=re.M):
        # Include guards and the export markers are the header's own business.
        if not re.fullmatch(r"TP7XX(_NATIVE)?_(H|API)", name):
            constants.add(name)
    structures = {}
    for match in re.finditer(r"\bstruct\s+(\w+)\s*\{(.*?)\}\s*\w*\s*;", code, flags=re.S):
        # A member that is a function pointer is named by its "(*name)".
        members = re.sub(r"\(\s*\*\s*(\w+)\s*\)\s*\([^)]*\)", r"\1", match.group(2))
        structures[match.group(1)] = re.findall(r"(\w+)\s*(?:\[[^\]]*\])?\s*;", members)
    for name in re.findall(r"\btypedef\s+struct\s+(\w+)\s+\w+\s*;", code):
        structures.setdefault(name, [])
    enums = re.findall(r"\benum\s+(\w+)\s*\{", code)
    return declarations, constants, structures, enums


def check_c_api(page_path, header_paths):
    page = Page(page_path)
    declarations, constants, structures, enums = {}, set(), {}, []
    for path in header_paths:
        d, c, s, e = read_header(path)
        declarations.update(d)
        constants |= c
        structures.update(s)
        enums += e
    # SYNOPSIS as statements: its text split at each ';', the #include lines left out.
    synopsis = "\n".join(line for line in page.text("SYNOPSIS").splitlines()
                         if not line.startswith("#include"))
    documented = {}
    for statement in synopsis.split(";"):
        # A callback type is named by its "(*name)", a function by the word before its "(".
        name = re.search(r"\(\s*\*\s*(\w+)\s*\)", statement) or re.search(r"(\w+)\s*\(", statement)
        if name:
            documented[name.group(1)] = " ".join(statement.split()) + ";"
    for name, declaration in sorted(declarations.items()):
        if name not in documented:
            problem("%s: SYNOPSIS lacks %s; add its prototype: %s" %
                    (page_path, name, " ".join(declaration.split())))
        elif squeezed(documented[name]) != squeezed(declaration):
            problem("%s: SYNOPSIS has %s as\n    %s\n  but the header declares\n    %s" %
                    (page_path, name, documented[name], " ".join(declaration.split())))
    for name in sorted(set(documented) - set(declarations)):
        problem("%s: SYNOPSIS shows %s, which no header declares any more" % (page_path, name))
    entries = page.names_of_entries("FUNCTIONS", "HOST ENTRY POINTS")
    for name in sorted(declarations):
        if declarations[name].startswith("typedef"):
            if name not in page.bold:
                problem("%s: CALLBACKS has no entry for %s" % (page_path, name))
        elif name not in entries:
            problem("%s: FUNCTIONS has no .SS entry for %s (say what it does)" %
                    (page_path, name))
    for name in sorted(constants - page.bold):
        problem("%s: the result code or constant %s is not documented (in bold)" %
                (page_path, name))
    for name in enums:
        if name not in page.bold:
            problem("%s: the enumeration %s is not named (in bold)" % (page_path, name))
    for name, fields in sorted(structures.items()):
        if name not in page.entries("STRUCTURES"):
            problem("%s: STRUCTURES has no .SS entry for %s" % (page_path, name))
            continue
        words = set(re.findall(r"\w+", page.text("STRUCTURES", name)))
        for field in fields:
            if field not in words:
                problem("%s: the entry of %s does not name its field %s" %
                        (page_path, name, field))


# ---- tp7xx(1) and tp7xx-sim(1) against the programs' --help --------------------------------

def help_of(program, *words):
    result = subprocess.run([program, *words, "--help"], capture_output=True, text=True,
                            timeout=30)
    if result.returncode != 0:
        sys.exit("check_pages.py: %s %s --help failed: %s" %
                 (program, " ".join(words), result.stderr.strip()))
    return result.stdout


def help_section(text, title):
    match = re.search(r"^%s:\n(.*?)(?:\n\S|\Z)" % re.escape(title), text, flags=re.M | re.S)
    return match.group(1) if match else ""


def options_of(help_text):
    """The long options of a --help text but --help itself."""
    options = set()
    for line in help_section(help_text, "Options").splitlines():
        # Every long name of the line ("--web.listen-address,--listen").
        match = re.match(r"\s+(?:-\w,)?(--[\w.-]+(?:,--[\w.-]+)*)", line)
        if match:
            options.update(name for name in match.group(1).split(",") if name != "--help")
    return options


def subcommands_of(help_text):
    return re.findall(r"^  ([a-z][\w-]*)\s", help_section(help_text, "Subcommands"), flags=re.M)


def check_tool(page_path, program):
    page = Page(page_path)
    commands = {}

    def walk(words):
        text = help_of(program, *words)
        if words:
            commands[" ".join(words)] = options_of(text)
        for sub in subcommands_of(text):
            walk(words + [sub])

    walk([])
    entries = page.entries("COMMANDS")
    for command, options in sorted(commands.items()):
        if command not in entries:
            problem("%s: COMMANDS has no .SS entry \"%s\" (tp7xx %s exists)" %
                    (page_path, command, command))
            continue
        text = page.text("COMMANDS", command)
        for option in sorted(options):
            if not re.search(r"(?<![\w-])%s(?![\w-])" % re.escape(option), text):
                problem("%s: the entry \"%s\" does not name its option %s" %
                        (page_path, command, option))
    for entry in sorted(set(entries) - set(commands) - {""}):
        problem("%s: COMMANDS has an entry \"%s\", but tp7xx has no such subcommand" %
                (page_path, entry))
    check_options_section(page, page_path, options_of(help_of(program)))


def check_options_section(page, page_path, options):
    text = page.text("OPTIONS")
    for option in sorted(options):
        if not re.search(r"(?<![\w-])%s(?![\w-])" % re.escape(option), text):
            problem("%s: OPTIONS does not describe %s" % (page_path, option))


def check_simulator(page_path, program):
    check_options_section(Page(page_path), page_path, options_of(help_of(program)))


# ---- every page formats cleanly --------------------------------------------------------------

def check_render(paths):
    for path in paths:
        result = subprocess.run(["groff", "-man", "-Tutf8", "-ww", "-rLL=78n", "-P-cbou", path],
                                capture_output=True, text=True)
        for line in result.stderr.splitlines():
            problem("%s: groff: %s" % (path, line))
        for number, line in enumerate(result.stdout.splitlines(), 1):
            if len(line) > 80:
                problem("%s: formatted line %d is %d columns wide: %s" %
                        (path, number, len(line), line.strip()))


def main(argv):
    if len(argv) >= 4 and argv[1] == "c-api":
        check_c_api(argv[2], argv[3:])
    elif len(argv) == 4 and argv[1] == "tool":
        check_tool(argv[2], argv[3])
    elif len(argv) == 4 and argv[1] == "simulator":
        check_simulator(argv[2], argv[3])
    elif len(argv) >= 3 and argv[1] == "render":
        check_render(argv[2:])
    else:
        sys.exit(__doc__)
    for text in problems:
        print(text)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
