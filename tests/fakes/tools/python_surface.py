"""One printer asked through the Python package, for the tests that compare what every surface
says about one fault:

    python_surface.py printer|fleet queue|host|device NAME

prints one JSON line: {"code": 0, "text": ""} for a decoded record, else the code and message of
the exception the package raised (a fleet's result decoded as Printer.status_info decodes)."""

import json
import sys

import tp7xx


def ask(surface, kind, name):
    if surface == "printer":
        opened = {"queue": tp7xx.open_queue, "host": tp7xx.open_host,
                  "device": tp7xx.open_device}[kind]
        with opened(name) as printer:
            printer.status_info()
        return
    with tp7xx.Fleet() as fleet:
        getattr(fleet, "add_" + kind)(name)
        results = fleet.poll(time_limit_ms=30000)
        if len(results) != 1:
            raise SystemExit("the round gave %d results" % len(results))
        results[0].status_info()


def main():
    surface, kind, name = sys.argv[1:4]
    try:
        ask(surface, kind, name)
    except tp7xx.Error as error:
        print(json.dumps({"code": error.code, "text": error.message}))
        return 0
    print(json.dumps({"code": 0, "text": ""}))
    return 0


if __name__ == "__main__":
    sys.exit(main())
