#!/usr/bin/env python3
"""Asks a printer for its status and prints it decoded, through the tp7xx package.

    tp7xx_status.py ADDRESS          a network printer: NAME, IPv4 or [IPv6], optionally :PORT
    tp7xx_status.py --queue NAME     a print queue, routed as the host calls route it

Exit status 0 when the printer answered, 1 when it did not (the library's reason on standard
error), 2 for wrong usage.
"""
import argparse
import sys

import tp7xx


def main() -> int:
    parser = argparse.ArgumentParser(description="Show a printer's decoded status.")
    parser.add_argument("--queue", action="store_true", help="PRINTER is a print queue's name")
    parser.add_argument("printer", help="NAME, IPv4 or [IPv6], optionally with :PORT")
    arguments = parser.parse_args()
    try:
        opened = tp7xx.open_queue if arguments.queue else tp7xx.open_host
        with opened(arguments.printer) as printer:
            status = printer.status_info()
    except tp7xx.Error as error:
        print("tp7xx_status.py: %s" % error, file=sys.stderr)
        return 1
    rows = [
        ("print state:", status.print_state_detail),
        ("cutter:", status.cutter_status),
        ("error:", status.error_status),
        ("media:", status.media_status),
        ("text (bytes 11-21):", status.text11to21),
        ("charging adapter:", status.charging_adapter),
        ("charging:", status.charging_status),
        ("battery:", status.battery_status),
        ("battery health:", status.battery_health),
        ("value (bytes 1-4):", status.value1to4),
        ("value (bytes 5-6):", status.value5to6),
        ("value (byte 9):", status.value9),
        ("value (bytes 23-26):", status.value23to26),
        ("value (bytes 27-28):", status.value27to28),
        ("value (byte 31):", status.value31),
    ]
    for name, value in rows:
        print("%-20s %s" % (name, value))
    return 0


if __name__ == "__main__":
    sys.exit(main())
