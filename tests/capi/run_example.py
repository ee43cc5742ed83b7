#!/usr/bin/env python3
"""Runs one of the examples against a tp7xx-sim process, the way its README says, so that the
examples cannot rot: the example must print the simulated printer's decoded status and exit 0,
and for an address where nobody listens exit 1 with the library's reason.

    run_example.py --sim PATH -- COMMAND...

The example's command gets the address as its last argument: a loopback address nobody else
uses, found as the Python package's simulated printers find theirs (tp7xx.simulator, on
PYTHONPATH), and one where nobody listens. An example whose address is written into it (the
README's and tp7xx(3)'s, built with a refusing one) is only run so:

    run_example.py --refused -- COMMAND...
"""
import argparse
import subprocess
import sys

EXPECTED_LINES = [
    "print state:         idle",
    "media:               media presence - ok",
    "text (bytes 11-21):  TP720-0421",
    "battery health:      Good",
    "value (bytes 1-4):   1842",
    "value (byte 31):     42",
]




def run(command):
    return subprocess.run(command, capture_output=True, text=True, timeout=60)


def refusal_failures(refused):
    """The reason must be the library's own words, whatever the program printed around them."""
    if refused.returncode != 1 or "printer not reachable" not in refused.stderr:
        return ["a refused connection gave exit %d and %r" % (refused.returncode, refused.stderr)]
    if "cannot connect" not in refused.stderr:
        return ["a refused connection gave no reason: %r" % refused.stderr]
    return []


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sim")
    parser.add_argument("--refused", action="store_true")
    parser.add_argument("command", nargs="+")
    arguments = parser.parse_args()

    if arguments.refused:
        failures = refusal_failures(run(arguments.command))
        for failure in failures:
            print(failure, file=sys.stderr)
        return 1 if failures else 0
    if not arguments.sim:
        parser.error("--sim is needed unless --refused is given")

    from tp7xx.simulator import SimulatedPrinter, free_endpoint

    failures = []
    with SimulatedPrinter(program=arguments.sim) as sim:
        answered = run(arguments.command + [sim.address])
        refusing, port = free_endpoint()
        refused = run(arguments.command + [refusing if port == 9100 else "%s:%d" % (refusing, port)])

    if answered.returncode != 0:
        failures.append("exit %d for the simulator: %s" % (answered.returncode, answered.stderr))
    for line in EXPECTED_LINES:
        if line not in answered.stdout.splitlines():
            failures.append("missing line %r in:\n%s" % (line, answered.stdout))
    failures += refusal_failures(refused)
    for failure in failures:
        print(failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
