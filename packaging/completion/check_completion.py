#!/usr/bin/env python3
"""Checks the bash completion against the built programs, as bash runs it on a Tab.

  check_completion.py COMPLETION TP7XX TP7XX-SIM

Every subcommand of tp7xx (nested ones too) is offered where it may stand, and after each the
options its --help lists; option values are files, choices or nothing as the option says. The
expectations come from the programs' --help, read here independently of the completion.
"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "man"))
from check_pages import help_of, options_of, subcommands_of  # noqa: E402

failures = []


def complete(completion, program, words):
    """What the completion offers for the command line WORDS, the last word being completed."""
    folder = os.path.dirname(os.path.abspath(program))
    script = r"""
source "$1"
shift
COMP_WORDS=("$@")
COMP_CWORD=$(( ${#COMP_WORDS[@]} - 1 ))
_tp7xx
printf '%s\n' "${COMPREPLY[@]}"
"""
    environment = dict(os.environ, PATH=folder + os.pathsep + os.environ["PATH"])
    result = subprocess.run(["bash", "-c", script, "completion", completion,
                             os.path.basename(program), *words],
                            capture_output=True, text=True, env=environment, timeout=60)
    if result.returncode != 0:
        failures.append("completing %r failed: %s" % (words, result.stderr.strip()))
    return set(line for line in result.stdout.splitlines() if line)


def expect(completion, program, words, expected, exact=True):
    offered = complete(completion, program, words)
    shown = " ".join([os.path.basename(program)] + words)
    missing, extra = expected - offered, offered - expected
    if missing or (exact and extra):
        failures.append("'%s<Tab>' offers %s; missing %s%s" %
                        (shown, sorted(offered), sorted(missing),
                         ", not expected %s" % sorted(extra) if exact and extra else ""))


def main(completion, tp7xx, simulator):
    top = help_of(tp7xx)
    program_options = {"--verbose", "--json"}

    def walk(path):
        text = help_of(tp7xx, *path)
        subcommands = subcommands_of(text)
        if subcommands:
            expect(completion, tp7xx, path + [""], set(subcommands))
        if path:
            expect(completion, tp7xx, path + ["--"], options_of(text) | {"--help"} | program_options)
        for sub in subcommands:
            walk(path + [sub])

    walk([])
    expect(completion, tp7xx, ["--"], options_of(top) | {"--help"})
    # Options before the subcommand, and an option's value, are stepped over.
    expect(completion, tp7xx, ["--verbose", "sta"], {"status"})
    expect(completion, tp7xx, ["watch", "--interval", "500", "--c"], {"--count"})
    expect(completion, tp7xx, ["status", "--host", ""], set())
    with tempfile.TemporaryDirectory() as folder:
        open(os.path.join(folder, "label.prn"), "w").close()
        expect(completion, tp7xx, ["status", "--device", os.path.join(folder, "la")],
               {os.path.join(folder, "label.prn")})
        expect(completion, tp7xx, ["print", "--device", "/dev/null", os.path.join(folder, "l")],
               {os.path.join(folder, "label.prn")}, exact=False)
    expect(completion, simulator, ["--"], options_of(help_of(simulator)) | {"--help"})
    expect(completion, simulator, ["--state", ""], {"idle", "printing", "error", "cancel", "busy"})
    for text in failures:
        print(text)
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    sys.exit(main(*sys.argv[1:]))
