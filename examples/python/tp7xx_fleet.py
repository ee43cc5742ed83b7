#!/usr/bin/env python3
"""Watches many printers at once through the library's fleet engine: every round asks all of
them together, and one that does not answer delays no other.

    tp7xx_fleet.py [--interval S] [--rounds N] PRINTER...

PRINTER: a network printer's NAME, IPv4 or [IPv6] with optional :PORT, or queue:NAME for a
print queue. One line per printer and round: its state and media, or why it gave no record.
Exit status 0 when every printer answered in the last round, 1 otherwise, 2 for wrong usage.
"""
import argparse
import sys
import time

import tp7xx


def main() -> int:
    parser = argparse.ArgumentParser(description="Watch many printers at once.")
    parser.add_argument("--interval", type=float, default=10.0, help="seconds between rounds")
    parser.add_argument("--rounds", type=int, default=0, help="stop after N rounds (0: never)")
    parser.add_argument("printers", nargs="+", metavar="PRINTER")
    arguments = parser.parse_args()
    with tp7xx.Fleet() as fleet:
        for printer in arguments.printers:
            if printer.startswith("queue:"):
                fleet.add_queue(printer[len("queue:"):])
            else:
                fleet.add_host(printer)
        done = 0
        while True:
            results = fleet.poll(time_limit_ms=15000)
            for result in sorted(results, key=lambda r: r.printer):
                if result.ok:
                    status = result.status_info()
                    print("%-24s %s, %s" % (result.name, status.print_state_detail,
                                            status.media_status))
                else:
                    print("%-24s %s" % (result.name, result.error))
            sys.stdout.flush()
            done += 1
            if done == arguments.rounds:
                return 0 if all(result.ok for result in results) else 1
            time.sleep(arguments.interval)


if __name__ == "__main__":
    try:
        sys.exit(main())
    except KeyboardInterrupt:
        sys.exit(0)
    except tp7xx.InvalidArgument as error:
        print("tp7xx_fleet.py: %s" % error, file=sys.stderr)
        sys.exit(2)
