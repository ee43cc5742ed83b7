"""The examples of examples/python run as their README says, so that they cannot rot."""

import os
import subprocess
import sys

from tp7xx.testing import free_endpoint

EXAMPLES = os.path.join(os.path.dirname(__file__), "..", "..", "examples", "python")


def run_example(name, *arguments):
    return subprocess.run([sys.executable, os.path.join(EXAMPLES, name)] + list(arguments),
                          capture_output=True, text=True, timeout=60)


def test_the_fleet_example_says_each_printers_state_or_reason(simulated_printer_factory):
    idle = simulated_printer_factory()
    printing = simulated_printer_factory(state="printing")
    host, port = free_endpoint()
    refused = "%s:%d" % (host, port)
    done = run_example("tp7xx_fleet.py", "--rounds", "1", idle.address, printing.address, refused)
    assert done.returncode == 1, done.stderr
    lines = done.stdout.splitlines()
    assert lines == [
        "%-24s idle, media presence - ok" % idle.address,
        "%-24s printing, media presence - ok" % printing.address,
        "%-24s printer not reachable: cannot connect: Connection refused" % refused,
    ]


def test_the_fleet_example_refuses_a_text_that_is_no_address():
    done = run_example("tp7xx_fleet.py", "--rounds", "1", "1.2.3")
    assert done.returncode == 2 and "1.2.3" in done.stderr
