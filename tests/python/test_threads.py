"""Threads sharing one Printer, as the C API allows: the exchanges take turns, the GIL is free
while one blocks, and a close from one thread never pulls the handle from under another."""

import threading

import pytest

import tp7xx
from tp7xx.testing import free_endpoint, slow


def test_threads_share_a_printer(simulated_printer):
    results, failures = [], []
    with simulated_printer.open() as printer:
        def poll():
            try:
                for _ in range(4):
                    results.append(printer.status())
            except Exception as error:  # reported below
                failures.append(error)

        threads = [threading.Thread(target=poll) for _ in range(8)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
    assert failures == []
    assert len(results) == 32 and len(set(results)) == 1
    simulated_printer.stop()
    assert simulated_printer.exchange_count == 32


@pytest.mark.simulated_printer(faults=[slow(500)], trace=True)
def test_a_blocked_call_leaves_the_gil_to_other_threads(simulated_printer):
    done = threading.Event()
    with simulated_printer.open() as printer:
        caller = threading.Thread(target=lambda: (printer.status(), done.set()))
        caller.start()
        simulated_printer.wait_for_output("status request")
        counted = 0
        while not done.is_set():
            counted += 1
        caller.join()
    # The loop ran while the reply took its half second.
    assert counted > 10000


@pytest.mark.simulated_printer(faults=[slow(400)], trace=True)
def test_a_close_waits_for_the_call_running_on_another_thread(simulated_printer):
    printer = simulated_printer.open()
    outcome = []
    caller = threading.Thread(target=lambda: outcome.append(printer.status()))
    caller.start()
    simulated_printer.wait_for_output("status request")
    printer.close()
    assert printer.closed
    caller.join()
    assert len(outcome) == 1 and len(outcome[0]) == 32
    with pytest.raises(tp7xx.InvalidArgument):
        printer.status()


def test_log_lines_from_several_threads(caplog):
    host, port = free_endpoint()
    address = "%s:%d" % (host, port)
    errors = []

    def refused():
        try:
            tp7xx.open_host(address).status()
        except tp7xx.ConnectionFailed as error:
            errors.append(error)

    with caplog.at_level("DEBUG", logger="tp7xx"):
        threads = [threading.Thread(target=refused, name="poller-%d" % i) for i in range(4)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
    assert len(errors) == 4
    # Each error's text is its own thread's.
    assert all("refused" in error.message for error in errors)
    threads_logged = {r.threadName for r in caplog.records if r.name == "tp7xx"}
    assert threads_logged == {"poller-%d" % i for i in range(4)}

