"""Every kind of failure as its own exception, carrying the library's message. The cases that
wait for the protocol's bounds (busy lock 5 s, silent printer 10 s, a printer that stays
printing) are marked slow; ./run test runs each of them beside the others."""

import os
import subprocess
import sys
import textwrap

import pytest

import tp7xx
from tp7xx.testing import SILENT, close_after, free_endpoint, slow

linux_only = pytest.mark.skipif(not sys.platform.startswith("linux"),
                                reason="queues and the USB stand-in of these tests are Linux's")


def check(error, kind, code, function):
    assert type(error) is kind
    assert isinstance(error, tp7xx.Error)
    assert error.code == code
    assert error.message.startswith(function + ": "), error.message
    assert error.result_text and str(error).startswith(error.result_text)


@linux_only
def test_an_unknown_queue_is_not_found(cups):
    with pytest.raises(tp7xx.NotFound) as raised:
        tp7xx.open_queue("No Such Queue")
    check(raised.value, tp7xx.NotFound, -2, "tp7xx_open_queue")
    assert "No Such Queue" in raised.value.message


@linux_only
def test_a_scheduler_that_cannot_be_reached_is_no_unknown_queue(tmp_path):
    # libcups reads CUPS_SERVER once per thread: a process of its own meets the dead scheduler.
    code = ("import tp7xx\n"
            "try:\n"
            "    tp7xx.open_queue('TP-Net')\n"
            "except tp7xx.SpoolerUnavailable as error:\n"
            "    print(error.code, error.message)\n")
    environment = dict(os.environ, CUPS_SERVER=str(tmp_path / "no-scheduler.sock"))
    done = subprocess.run([sys.executable, "-c", code], env=environment, capture_output=True,
                          text=True, timeout=60)
    assert done.returncode == 0, done.stderr
    assert done.stdout.startswith("-14 tp7xx_open_queue: "), done.stdout


def test_a_refused_connection():
    host, port = free_endpoint()
    with tp7xx.open_host("%s:%d" % (host, port)) as printer:
        with pytest.raises(tp7xx.ConnectionFailed) as raised:
            printer.status()
    check(raised.value, tp7xx.ConnectionFailed, -5, "tp7xx_read_status")
    assert isinstance(raised.value, ConnectionError)
    assert "refused" in raised.value.message


@pytest.mark.simulated_printer(faults=[close_after(10)])
def test_a_reply_cut_short(simulated_printer):
    with simulated_printer.open() as printer, pytest.raises(tp7xx.IOFailure) as raised:
        printer.status()
    check(raised.value, tp7xx.IOFailure, -6, "tp7xx_read_status")


def test_a_network_printer_offers_no_usb_operation(simulated_printer):
    with simulated_printer.open() as printer:
        for operation in (printer.firmware_version, printer.pbb_configuration, printer.nfc_tag,
                          printer.network_configuration):
            with pytest.raises(tp7xx.NotSupported) as raised:
                operation()
            assert raised.value.code == -8
        with pytest.raises(tp7xx.NotSupported):
            printer.set_density(3)


@linux_only
@pytest.mark.simulated_printer(state="printing", usb=True)
def test_a_printing_printer_is_not_ready_for_a_density(simulated_printer):
    with simulated_printer.open_usb() as printer, pytest.raises(tp7xx.NotReady) as raised:
        printer.set_density(9)
    check(raised.value, tp7xx.NotReady, -7, "tp7xx_set_print_density")


@pytest.mark.parametrize("call, function", [
    (lambda: tp7xx.open_host(""), "tp7xx_open_host"),
    (lambda: tp7xx.open_device(""), "tp7xx_open_device"),
    (lambda: tp7xx.open_queue(""), "tp7xx_open_queue"),
], ids=["host", "device", "queue"])
def test_an_empty_name_is_refused_by_the_library(call, function):
    with pytest.raises(tp7xx.InvalidArgument) as raised:
        call()
    check(raised.value, tp7xx.InvalidArgument, -1, function)


@pytest.mark.parametrize("name", ["127.0.0.1\0evil", "\udcff"], ids=["nul", "surrogate"])
def test_a_name_the_library_would_read_otherwise_is_refused(name):
    with pytest.raises(tp7xx.InvalidArgument, match="tp7xx.open_host"):
        tp7xx.open_host(name)


@linux_only
@pytest.mark.simulated_printer(usb=True)
def test_a_network_configuration_of_another_length(simulated_printer):
    with simulated_printer.open_usb() as printer, pytest.raises(tp7xx.InvalidArgument) as raised:
        printer.write_network_configuration(bytes(60))
    check(raised.value, tp7xx.InvalidArgument, -1, "tp7xx_write_network_configuration")


def test_a_closed_printer_is_refused(simulated_printer):
    printer = simulated_printer.open()
    printer.close()
    printer.close()
    assert printer.closed
    with pytest.raises(tp7xx.InvalidArgument, match="closed"):
        printer.status()


def test_a_raised_failure_is_logged_once_by_its_exception(caplog):
    # The library's line for the failure it raises comes at DEBUG: a program that logs the
    # exception (at ERROR, as it sees fit) does not get the same failure twice.
    host, port = free_endpoint()
    with caplog.at_level("DEBUG", logger="tp7xx"), tp7xx.open_host("%s:%d" % (host, port)) as p:
        with pytest.raises(tp7xx.ConnectionFailed) as raised:
            p.status()
    lines = [r for r in caplog.records if r.name == "tp7xx"]
    assert [r.levelname for r in lines] == ["DEBUG"], [(r.levelname, r.getMessage()) for r in lines]
    assert "Connection refused" in lines[0].getMessage()
    assert "Connection refused" in str(raised.value)


@pytest.mark.slow
@pytest.mark.simulated_printer(faults=[SILENT])
def test_silent_printer_times_out(simulated_printer):
    with simulated_printer.open() as printer, pytest.raises(tp7xx.Timeout) as raised:
        printer.status()
    check(raised.value, tp7xx.Timeout, -4, "tp7xx_read_status")
    assert isinstance(raised.value, TimeoutError)


HOLDER = textwrap.dedent("""
    import sys, tp7xx
    with tp7xx.open_host(sys.argv[1]) as printer:
        printer.status()
""")


@pytest.mark.slow
@pytest.mark.simulated_printer(faults=[slow(8000)], trace=True)
def test_busy_lock_another_process_holds_the_printer(simulated_printer):
    holder = subprocess.Popen([sys.executable, "-c", HOLDER, simulated_printer.address])
    try:
        # The request reached the printer: the other process holds the lock until the reply.
        simulated_printer.wait_for_output("status request")
        with simulated_printer.open() as printer, pytest.raises(tp7xx.Busy) as raised:
            printer.status()
        check(raised.value, tp7xx.Busy, -3, "tp7xx_read_status")
    finally:
        holder.kill()
        holder.wait()


@pytest.mark.slow
@linux_only
@pytest.mark.simulated_printer(state="printing", usb=True)
def test_not_written_while_printing(simulated_printer):
    read_backs = []
    with simulated_printer.open_usb() as printer:
        result = printer.write_network_configuration(bytes(61), read_back=read_backs.append)
    assert result is tp7xx.ConfigurationResult.NOT_WRITTEN
    assert read_backs == []
