"""tp7xx.aio: the printers and fleets awaited. The event loop runs on while an exchange waits
for its printer, a cancelled await ends at once, and nothing stays open after it."""

import asyncio
import sys
import threading
import time

import pytest

import tp7xx
import tp7xx.aio
from tp7xx.testing import SILENT, free_endpoint, slow


class Ticker:
    """A task that wakes every 10 ms: the longest gap between its wakes is how long the loop
    was kept from running anything."""

    def __init__(self):
        self.gaps = []
        self._task = None

    async def _run(self):
        last = time.monotonic()
        while True:
            await asyncio.sleep(0.01)
            now = time.monotonic()
            self.gaps.append(now - last)
            last = now

    def __enter__(self):
        self._task = asyncio.get_running_loop().create_task(self._run())
        return self

    def __exit__(self, *exception):
        self._task.cancel()

    @property
    def longest_gap(self):
        return max(self.gaps)


def released(owner):
    """Whether the library's handle of a Printer or Fleet has been given back."""
    return owner._handle._value == 0


def run(coroutine):
    return asyncio.run(asyncio.wait_for(coroutine, 30))


@pytest.mark.simulated_printer(faults=[slow(400)])
def test_an_exchange_leaves_the_loop_running(simulated_printer):
    async def main():
        with Ticker() as ticker:
            async with tp7xx.aio.open_host(simulated_printer.address) as printer:
                started = time.monotonic()
                record, info = await asyncio.gather(printer.status(), printer.status_info())
                took = time.monotonic() - started
        return ticker, record, info, took

    ticker, record, info, took = run(main())
    assert len(record) == 32 and info.print_state is tp7xx.PrintState.IDLE
    # Two exchanges of 0.4 s each, in turn under the printer's lock, and the loop never waited.
    assert took >= 0.8
    assert ticker.longest_gap < 0.2, ticker.gaps


@pytest.mark.simulated_printer(faults=[slow(600)], trace=True)
def test_a_cancelled_status_ends_at_once_and_leaves_nothing_open(simulated_printer):
    async def main():
        printer = await tp7xx.aio.open_host(simulated_printer.address)
        call = asyncio.ensure_future(printer.status())
        while not any("status request" in line for line in simulated_printer.output()):
            await asyncio.sleep(0.01)
        call.cancel()
        started = time.monotonic()
        with pytest.raises(asyncio.CancelledError):
            await call
        cancelled_in = time.monotonic() - started
        printer.close()
        still_held = not released(printer.printer)
        # The exchange ends in its thread within the printer's delay, and releases the printer;
        # aclose comes back once it has, not before.
        await printer.aclose()
        return printer, cancelled_in, still_held, released(printer.printer)

    printer, cancelled_in, still_held, released_by_aclose = run(main())
    assert cancelled_in < 0.1
    assert printer.closed and still_held and released_by_aclose
    with pytest.raises(tp7xx.InvalidArgument, match="closed"):
        run(printer.status())
    # The lock and the connection were given back: the printer answers the next caller at once.
    with simulated_printer.open() as again:
        assert len(again.status()) == 32


def test_a_printer_opened_for_a_cancelled_open_is_closed(monkeypatch):
    opened = []

    def slow_open(address):
        time.sleep(0.3)
        printer = tp7xx.open_host(address)
        opened.append(printer)
        return printer

    monkeypatch.setattr(tp7xx.aio._printer, "open_host", slow_open)
    host, port = free_endpoint()

    async def main():
        opening = asyncio.ensure_future(_await(tp7xx.aio.open_host("%s:%d" % (host, port))))
        await asyncio.sleep(0.05)
        opening.cancel()
        with pytest.raises(asyncio.CancelledError):
            await opening
        while not opened:
            await asyncio.sleep(0.01)
        await asyncio.sleep(0.05)

    run(main())
    assert len(opened) == 1 and opened[0].closed


async def _await(awaitable):
    return await awaitable


def test_failures_are_the_blocking_apis_exceptions():
    host, port = free_endpoint()

    async def main():
        async with tp7xx.aio.open_host("%s:%d" % (host, port)) as printer:
            with pytest.raises(tp7xx.ConnectionFailed) as refused:
                await printer.status()
        with pytest.raises(tp7xx.InvalidArgument):
            await tp7xx.aio.open_host("1.2.3")
        return refused.value

    error = run(main())
    assert error.code == -5 and "refused" in error.message


@pytest.mark.skipif(not sys.platform.startswith("linux"), reason="a pseudo-terminal")
@pytest.mark.simulated_printer(usb=True)
def test_progress_runs_on_the_loops_thread_and_its_exception_is_raised(simulated_printer):
    async def main():
        seen, threads = [], set()

        def progress(written, total):
            threads.add(threading.get_ident())
            seen.append((written, total))

        def refuse(written, total):
            raise KeyError("stop")

        async with tp7xx.aio.open_device(simulated_printer.device_path) as printer:
            await printer.send_print_data(b"x" * 9000, progress=progress)
            with pytest.raises(KeyError):
                await printer.send_print_data(b"y" * 10, progress=refuse)
        return seen, threads

    seen, threads = run(main())
    assert seen == [(4096, 9000), (8192, 9000), (9000, 9000)]
    assert threads == {threading.get_ident()}


def test_a_fleet_round_comes_as_each_printer_answers(simulated_fleet_factory):
    sim = simulated_fleet_factory([{}, {"state": "printing"}, {"faults": [SILENT]}])

    async def main():
        arrivals = []
        with Ticker() as ticker:
            async with tp7xx.aio.Fleet() as fleet:
                ids = [fleet.add_host(address) for address in sim.addresses]
                started = time.monotonic()
                async for result in fleet.results(time_limit_ms=800):
                    arrivals.append((time.monotonic() - started, result))
                whole = await fleet.poll(time_limit_ms=300)
        return ids, arrivals, whole, ticker

    ids, arrivals, whole, ticker = run(main())
    by_id = {result.printer: (when, result) for when, result in arrivals}
    idle, printing, silent = (by_id[i] for i in ids)
    assert idle[1].status_info().print_state is tp7xx.PrintState.IDLE
    assert printing[1].status_info().print_state is tp7xx.PrintState.PRINTING
    assert isinstance(silent[1].error, tp7xx.Timeout)
    # The live printers' results came long before the round's limit, while the silent one held
    # out; the loop ran all the while.
    assert max(idle[0], printing[0]) < 0.5 <= silent[0]
    assert ticker.longest_gap < 0.2, ticker.gaps
    assert len(whole) == 3


def test_a_fleet_round_left_early_ends_in_its_thread(simulated_fleet_factory):
    sim = simulated_fleet_factory([{}, {"faults": [SILENT]}])

    async def main():
        fleet = tp7xx.aio.Fleet()
        for address in sim.addresses:
            fleet.add_host(address)
        async for result in fleet.results(time_limit_ms=500):
            assert result.ok
            break
        left = time.monotonic()
        await fleet.aclose()
        return fleet, time.monotonic() - left, released(fleet.fleet)

    fleet, waited, released_by_aclose = run(main())
    # aclose waited for the round's own limit, no more, and the fleet was released.
    assert waited < 1.0
    assert fleet.closed and released_by_aclose
