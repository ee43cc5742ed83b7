"""Every operation of a Printer against the simulator, by address, by USB stand-in and by queue,
checked against what the simulator says it received."""

import os
import signal
import sys
import threading

import pytest

import tp7xx
from tp7xx import ConfigurationResult, PrintState

pytestmark = pytest.mark.skipif(not sys.platform.startswith("linux"),
                                reason="the USB stand-in of these tests is a pseudo-terminal")

# The simulator's healthy printer, as its status record has it.
SIMULATED_TEXT = "TP720-0421"


@pytest.fixture
def usb(simulated_printer_factory):
    """A traced simulated printer with its USB stand-in."""
    return simulated_printer_factory(usb=True, trace=True, firmware="FW-PY 1.2",
                                     tag_text="PY-ROLL")


def test_status_by_address_device_and_queue_is_the_same_record(simulated_printer_factory,
                                                                 network_queue):
    sim = simulated_printer_factory(usb=True)
    with tp7xx.open_host(sim.address) as by_host, tp7xx.open_device(sim.device_path) as by_path:
        record = by_host.status()
        assert len(record) == 32
        assert by_path.status() == record
        info = by_host.status_info()
        assert tp7xx.decode_status(record) == info
        assert by_path.status_info() == info
    assert info.print_state is PrintState.IDLE
    assert info.text11to21 == SIMULATED_TEXT
    assert info.media_status is tp7xx.MediaStatus.MEDIA_PRESENCE_OK

    queue, address = network_queue
    with tp7xx.open_queue(queue) as by_queue:
        assert (by_queue.kind, by_queue.name) == ("queue", queue)
        assert by_queue.status_info().text11to21 == SIMULATED_TEXT


def test_the_usb_records(usb):
    with usb.open_usb() as printer:
        assert printer.firmware_version().text1 == "FW-PY 1.2"
        pbb = printer.pbb_configuration()
        assert pbb.mac_address_text == ":".join("%02X" % b for b in pbb.mac_address)
        assert len(pbb.mac_address) == 6
        tag = printer.nfc_tag()
        assert tag.tag_text == "PY-ROLL"
        assert tag.brand is tp7xx.Brand.QUOR
        assert all(isinstance(getattr(tag, field), tp7xx.TextEnum)
                   for field in ("media_type", "media_form", "label_color", "print_color",
                                 "counter_mode"))
        assert len(printer.network_configuration()) == 61


def test_density_reaches_the_printer_as_one_byte(usb):
    with usb.open_usb() as printer:
        printer.set_density(5)
        printer.set_density(255)
    usb.wait_for_output("set print density 5")
    usb.wait_for_output("set print density 255")


@pytest.mark.parametrize("density", [256, -1, 2 ** 32 + 5])
def test_density_out_of_range_is_refused_before_anything_is_sent(usb, density):
    with usb.open_usb() as printer, pytest.raises(tp7xx.InvalidArgument, match="density"):
        printer.set_density(density)
    usb.stop()
    assert usb.exchange_count == 0


def test_print_data_with_progress_over_usb_and_network(usb):
    data = bytes(range(256)) * 40  # 10240 bytes: three USB chunks
    calls = []
    with usb.open_usb() as printer:
        printer.send_print_data(data, progress=lambda done, total: calls.append((done, total)))
    assert calls == [(4096, 10240), (8192, 10240), (10240, 10240)]
    usb.wait_for_output("print data (10240 bytes)")

    calls.clear()
    with usb.open() as printer:
        printer.send_print_data(bytearray(b"^XA label ^XZ"), progress=lambda *c: calls.append(c))
    assert calls == [(13, 13)]
    usb.wait_for_output("print data (13 bytes)")


def test_firmware_blocks_with_progress(usb):
    calls = []
    with usb.open_usb() as printer:
        printer.write_firmware_data(b"\x5a" * 5000, value=258, delay_ms=0,
                                    progress=lambda done, total: calls.append(done))
        printer.send_pbb_firmware(memoryview(b"\xa5" * 300), value=7)
    assert calls == [4096, 5000]
    usb.wait_for_output("firmware block header (value 258, length 5000,")
    usb.wait_for_output("firmware block (5000 bytes)")
    usb.wait_for_output("firmware block header (value 7, length 300,")


def test_a_block_the_simulator_reads_after_the_next_call_opened_stays_whole(usb):
    # As on a loaded machine: the simulator has read the first block's header and waits for more
    # when it is stopped (during the pause between header and block), and finds the block, its
    # framing zero, the device's close, the next calls' open and blocks all there when it goes on.
    # Each block must still come out whole and in order, none cut short or taken for print data.
    def stop_after_the_header():
        usb.wait_for_output("firmware block header (value 258,")
        os.kill(usb.pid, signal.SIGSTOP)

    stopper = threading.Thread(target=stop_after_the_header)
    stopper.start()
    try:
        with usb.open_usb() as printer:
            printer.write_firmware_data(b"\x5a" * 4096, value=258, delay_ms=200)
            stopper.join()
            printer.write_firmware_data(b"\x3c" * 5000, value=259, delay_ms=0)
            printer.send_pbb_firmware(b"\xa5" * 300, value=7)
    finally:
        stopper.join()
        os.kill(usb.pid, signal.SIGCONT)
    usb.wait_for_output("firmware block (300 bytes)")
    received = [line.split("  ", 1)[1].split(", length byte")[0] for line in usb.output()
                if "  " in line]
    assert received == [
        "firmware block header (value 258, length 4096", "firmware block (4096 bytes)",
        "firmware block header (value 259, length 5000", "firmware block (5000 bytes)",
        "firmware block header (value 7, length 300", "firmware block (300 bytes)"], received


def test_a_written_network_configuration_is_confirmed_by_its_read_back(usb):
    read_backs = []
    with usb.open_usb() as printer:
        record = bytearray(printer.network_configuration())
        record[0] ^= 0x01
        record[60] = 0x99
        result = printer.write_network_configuration(bytes(record), read_back=read_backs.append)
        assert result is ConfigurationResult.CONFIRMED
        assert printer.network_configuration() == bytes(record)
    assert read_backs == [tp7xx.ReadBack(attempt=1, record=bytes(record), agrees=True)]


def test_an_exception_in_a_callback_comes_after_the_call(usb):
    class Stop(Exception):
        pass

    def progress(done, total):
        raise Stop(done)

    with usb.open_usb() as printer:
        with pytest.raises(Stop) as raised:
            printer.send_print_data(b"x" * 9000, progress=progress)
    # The first call's exception; the block went out whole, as the library cannot stop half way.
    assert raised.value.args == (4096,)
    usb.wait_for_output("print data (9000 bytes)")


def test_a_progress_that_cannot_be_called_is_refused_before_anything_is_sent(usb):
    with usb.open_usb() as printer, pytest.raises(TypeError, match="progress"):
        printer.send_print_data(b"x" * 100, progress=42)
    usb.stop()
    assert usb.exchange_count == 0
