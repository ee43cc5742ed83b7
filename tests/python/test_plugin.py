"""The pytest plugin's fixtures as another project uses them."""

import os
import re
import subprocess
import sys

import pytest

import tp7xx
from tp7xx.testing import GARBAGE, SimulatedPrinter, SimulatorError, drip


@pytest.mark.simulated_printer(state="error", media=2, battery=3)
def test_the_marker_sets_the_printers_state(simulated_printer):
    info = simulated_printer.open().status_info()
    assert info.print_state_detail is tp7xx.PrintStateDetail.ERROR
    assert info.media_status is tp7xx.MediaStatus.NO_MEDIA_PRESENCE
    assert info.battery_status is tp7xx.BatteryStatus.CRITICAL_LOW


@pytest.mark.parametrize("simulated_printer", [{"state": "busy"}, {"state": "cancel"}],
                         indirect=True, ids=["busy", "cancel"])
def test_indirect_parametrization(simulated_printer, request):
    detail = simulated_printer.open().status_info().print_state_detail
    assert detail.value == request.node.callspec.id


def test_a_factory_for_several_printers(simulated_printer_factory):
    printers = [simulated_printer_factory(state=state) for state in ("idle", "printing", "idle")]
    assert len({p.address for p in printers}) == 3
    states = [p.open().status_info().print_state for p in printers]
    assert states == [tp7xx.PrintState.IDLE, tp7xx.PrintState.PRINTING, tp7xx.PrintState.IDLE]


@pytest.mark.skipif(not sys.platform.startswith("linux"), reason="a pseudo-terminal")
@pytest.mark.simulated_printer(usb=True)
def test_the_usb_stand_in(simulated_printer):
    assert simulated_printer.device_path.startswith("/dev/")
    with tp7xx.open_device(simulated_printer.device_path) as printer:
        assert printer.firmware_version().text1


def test_the_simulators_refusal_is_its_own_message():
    with pytest.raises(SimulatorError, match="unknown fault 'wobbly'"):
        SimulatedPrinter(faults=["wobbly"]).start()


def test_a_simulator_that_is_not_there_is_named(monkeypatch):
    monkeypatch.setenv("TP7XX_SIM", "/nonexistent/tp7xx-sim")
    with pytest.raises(SimulatorError, match="/nonexistent/tp7xx-sim.*TP7XX_SIM"):
        SimulatedPrinter().start()


def test_a_script_uses_it_as_a_context_manager():
    with SimulatedPrinter(tag_text="CTX") as sim:
        assert sim.open().status_info().is_idle
        address = sim.address
    assert sim.returncode == 0 and sim.exchange_count == 1
    with pytest.raises(tp7xx.ConnectionFailed):
        tp7xx.open_host(address).status()


@pytest.mark.parametrize("fault", [drip(2), "reset", GARBAGE], ids=["drip", "reset", "garbage"])
def test_every_fault_of_the_simulator_is_reachable(simulated_printer_factory, fault):
    sim = simulated_printer_factory(faults=[fault])
    with sim.open() as printer:
        if fault == "reset":
            with pytest.raises(tp7xx.IOFailure):
                printer.status()
        elif fault == GARBAGE:
            # Every byte inverted: the healthy printer's idle state byte 0x00 reads 0xFF, which
            # the raw record hands on and the decoding refuses.
            assert printer.status()[0] == 0xFF
            with pytest.raises(tp7xx.NotAStatusRecord):
                printer.status_info()
        else:
            assert printer.status_info().text11to21 == "TP720-0421"


def test_a_fleet_of_printers_in_one_simulator(simulated_fleet_factory):
    sim = simulated_fleet_factory([{}, {"state": "printing"}, {"faults": ["silent"]}, {}],
                                  media=7)
    assert len(sim.addresses) == len(set(sim.addresses)) == 4
    with tp7xx.Fleet() as fleet:
        ids = [fleet.add_host(address) for address in sim.addresses]
        results = {r.printer: r for r in fleet.poll(time_limit_ms=1000)}
    idle, printing, silent, last = (results[i] for i in ids)
    assert idle.status_info().print_state is tp7xx.PrintState.IDLE
    assert printing.status_info().print_state is tp7xx.PrintState.PRINTING
    assert isinstance(silent.error, tp7xx.Timeout)
    assert last.status_info().media_status is tp7xx.MediaStatus.MEDIA_PRESENCE_LOW
    with sim.printers[0].open() as printer:
        assert printer.status_info().media_status is tp7xx.MediaStatus.MEDIA_PRESENCE_LOW
    sim.stop()
    assert sim.exchange_count == 5  # four in the round, one by open()


def test_the_simulator_takes_the_records_own_values(simulated_fleet_factory):
    # Every media and battery state, given as the records give it, reads back as itself; the
    # enums' order is the code the simulator takes.
    asked = ([("media_status", {"media": m}, m) for m in tp7xx.MediaStatus] +
             [("battery_status", {"battery": b}, b) for b in tp7xx.BatteryStatus] +
             [("print_state_detail", {"state": s}, s)
              for s in tp7xx.PrintStateDetail if s is not tp7xx.PrintStateDetail.UNKNOWN] +
             [("print_state", {"state": tp7xx.PrintState.PRINTING}, tp7xx.PrintState.PRINTING)])
    sim = simulated_fleet_factory([options for _, options, _ in asked])
    with tp7xx.Fleet() as fleet:
        ids = [fleet.add_host(address) for address in sim.addresses]
        results = {r.printer: r for r in fleet.poll(time_limit_ms=10000)}
    read = [getattr(results[i].status_info(), field) for i, (field, _, _) in zip(ids, asked)]
    assert read == [value for _, _, value in asked]
    # Codes and texts as well as members; what names no state is refused before a start.
    with SimulatedPrinter(media=7, battery="low") as printer:
        info = printer.open().status_info()
    assert (info.media_status, info.battery_status) == (tp7xx.MediaStatus.MEDIA_PRESENCE_LOW,
                                                        tp7xx.BatteryStatus.LOW)
    for wrong in ({"media": "low"}, {"media": 11}, {"battery": tp7xx.MediaStatus.UNKNOWN},
                  {"state": tp7xx.PrintState.NOT_READY}, {"media": True}):
        with pytest.raises(SimulatorError):
            SimulatedPrinter(**wrong)


def test_a_large_fleet_in_one_simulator(simulated_fleet_factory):
    sim = simulated_fleet_factory(300)
    with tp7xx.Fleet() as fleet:
        for address in sim.addresses:
            fleet.add_host(address)
        results = fleet.poll(time_limit_ms=20000)
    assert len(results) == 300 and all(r.ok for r in results)


PROJECT = os.path.join(os.path.dirname(__file__), "..", "..", "python", "pyproject.toml")


def pytest11_entry_point():
    """The pytest11 line of pyproject.toml as an installed package's entry_points.txt has it."""
    with open(PROJECT, encoding="utf-8") as project:
        section = project.read().split("[project.entry-points.pytest11]", 1)[1]
    name, value = re.match(r'\s*(?:#[^\n]*\n\s*)*"?([\w.]+)"?\s*=\s*"([\w.]+)"', section).groups()
    return "%s = %s" % (name, value)


@pytest.mark.parametrize("arguments", [[], ["-p", "tp7xx.testing"]], ids=["entry point",
                                                                         "and -p"])
def test_the_plugin_named_beside_its_entry_point(tmp_path, arguments):
    # An installed package's metadata: what pip and python3-tp7xx put beside the package.
    info = tmp_path / "site" / "tp7xx-0.dist-info"
    info.mkdir(parents=True)
    (info / "METADATA").write_text("Metadata-Version: 2.1\nName: tp7xx\nVersion: 0\n")
    (info / "entry_points.txt").write_text("[pytest11]\n%s\n" % pytest11_entry_point())
    (tmp_path / "test_uses_it.py").write_text(
        "def test_fixture(simulated_printer_factory):\n"
        "    assert callable(simulated_printer_factory)\n")
    environment = dict(os.environ)
    environment.pop("PYTEST_DISABLE_PLUGIN_AUTOLOAD", None)
    environment["PYTHONPATH"] = os.pathsep.join([str(tmp_path / "site"),
                                                 environment.get("PYTHONPATH", "")])
    done = subprocess.run([sys.executable, "-m", "pytest", "-q", "-p", "no:cacheprovider",
                           *arguments, str(tmp_path / "test_uses_it.py")],
                          cwd=str(tmp_path), env=environment, capture_output=True, text=True,
                          timeout=120)
    assert done.returncode == 0, done.stdout + done.stderr
    assert "1 passed" in done.stdout
