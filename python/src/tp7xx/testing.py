"""pytest fixtures with simulated TP7xx printers (a plugin, registered as "tp7xx.testing").

Installed with the package, the plugin is active in every pytest run of the environment; where
plugins are not loaded by themselves (PYTEST_DISABLE_PLUGIN_AUTOLOAD), ``-p tp7xx.testing``
loads it, and beside the entry point that names the same plugin once. ``-p no:tp7xx.testing``
turns it off.

``simulated_printer``
    A :class:`SimulatedPrinter` started for the test and stopped after it: an idle printer on
    a loopback address of its own. Its options come from the marker
    ``@pytest.mark.simulated_printer(state=..., faults=[...], usb=True, ...)`` or from indirect
    parametrization (``@pytest.mark.parametrize("simulated_printer", [{...}], indirect=True)``).

``simulated_printer_factory``
    Starts as many simulated printers as a test asks for, each with its own options and in a
    process of its own (``simulated_printer_factory(state="printing")``; one can be stopped
    alone), and stops them all after the test.

``simulated_fleet_factory``
    Starts a :class:`SimulatedFleet`: many printers in one simulator process, each on its own
    address and with its own options (``simulated_fleet_factory(1000)``,
    ``simulated_fleet_factory([{}, {"faults": ["silent"]}])``), stopped after the test.

Example::

    import tp7xx
    import pytest

    def test_label_printer_is_ready(simulated_printer):
        with tp7xx.open_host(simulated_printer.address) as printer:
            assert printer.status_info().is_idle

    @pytest.mark.simulated_printer(faults=["silent"])
    def test_silent_printer_times_out(simulated_printer):
        with pytest.raises(tp7xx.Timeout):
            simulated_printer.open().status()

The simulator program is ``--tp7xx-sim PATH`` when given, else ``$TP7XX_SIM``, else
``tp7xx-sim`` on PATH (Debian package tp7xx-tools), else the one beside the native library.
"""

from typing import Any, Callable, Iterator, List, TypeVar

import pytest

from .simulator import (GARBAGE, SHORT, SILENT, STATES, FleetPrinter, SimulatedFleet,
                        SimulatedPrinter, SimulatorError, SimulatorProcess, close_after, drip,
                        find_simulator, free_block, free_endpoint, slow)

__all__ = ["SimulatedPrinter", "SimulatedFleet", "FleetPrinter", "SimulatorError",
           "find_simulator", "slow", "close_after", "drip", "free_endpoint", "free_block",
           "SILENT", "GARBAGE", "SHORT", "STATES", "simulated_printer",
           "simulated_printer_factory", "simulated_fleet_factory"]


def pytest_addoption(parser: Any) -> None:
    group = parser.getgroup("tp7xx", "simulated TP7xx printers")
    group.addoption("--tp7xx-sim", dest="tp7xx_sim", default=None, metavar="PATH",
                    help="the tp7xx-sim program for the simulated_printer fixtures "
                         "(default: $TP7XX_SIM, PATH, beside the TP7xx library)")


def pytest_configure(config: Any) -> None:
    config.addinivalue_line(
        "markers", "simulated_printer(**options): options of the simulated_printer fixture "
                   "(state, media, battery, tag_text, firmware, config_delay_ms, faults, usb, "
                   "trace), as tp7xx.testing.SimulatedPrinter takes them")


_Started = TypeVar("_Started", bound=SimulatorProcess)


def _starting(request: Any, kind: Callable[..., _Started]
              ) -> Iterator[Callable[..., _Started]]:
    """A factory of the test's simulators of one kind, which stops them all after the test."""
    program = request.config.getoption("tp7xx_sim", default=None)
    started: List[_Started] = []

    def start(*arguments: Any, **options: Any) -> _Started:
        options.setdefault("program", program)
        simulator = kind(*arguments, **options)
        started.append(simulator)
        return simulator.start()

    yield start
    for simulator in reversed(started):
        simulator.stop()


@pytest.fixture
def simulated_printer_factory(request: Any) -> Iterator[Callable[..., SimulatedPrinter]]:
    """Starts simulated printers for the test, as many as it asks for, each in a process of its
    own; stops them after it."""
    yield from _starting(request, SimulatedPrinter)


@pytest.fixture
def simulated_fleet_factory(request: Any) -> Iterator[Callable[..., SimulatedFleet]]:
    """Starts simulated fleets for the test (each one process for all of its printers); stops
    them after it."""
    yield from _starting(request, SimulatedFleet)


@pytest.fixture
def simulated_printer(request: Any,
                      simulated_printer_factory: Callable[..., SimulatedPrinter]
                      ) -> SimulatedPrinter:
    """A simulated printer for the test; options from the simulated_printer marker or from
    indirect parametrization."""
    options = {}
    marker = request.node.get_closest_marker("simulated_printer")
    if marker is not None:
        if marker.args:
            raise pytest.UsageError("the simulated_printer marker takes keyword options only")
        options.update(marker.kwargs)
    options.update(getattr(request, "param", None) or {})
    return simulated_printer_factory(**options)
