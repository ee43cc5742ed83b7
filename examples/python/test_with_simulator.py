"""A project's own tests of its printing code, without a printer: the tp7xx package's pytest
plugin starts a simulated printer (tp7xx-sim) for each test that asks for one.

    python3 -m pytest test_with_simulator.py
"""
import pytest

import tp7xx


def ready_to_print(address: str) -> bool:
    """The code under test: may a label go to the printer at address now?"""
    try:
        with tp7xx.open_host(address) as printer:
            status = printer.status_info()
    except tp7xx.Error:
        return False
    return status.is_idle and status.media_status is tp7xx.MediaStatus.MEDIA_PRESENCE_OK


def test_an_idle_printer_with_labels_is_ready(simulated_printer):
    assert ready_to_print(simulated_printer.address)


@pytest.mark.simulated_printer(state="printing")
def test_a_printing_printer_is_not(simulated_printer):
    assert not ready_to_print(simulated_printer.address)


@pytest.mark.simulated_printer(media=2)
def test_a_printer_without_labels_is_not(simulated_printer):
    assert not ready_to_print(simulated_printer.address)


def test_one_of_several_printers_switched_off(simulated_printer_factory):
    printers = [simulated_printer_factory() for _ in range(3)]
    printers[1].stop()
    assert [ready_to_print(p.address) for p in printers] == [True, False, True]
