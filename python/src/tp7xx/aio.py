"""The package for asyncio: the same printers and fleets, awaited, never blocking the event loop.

Every call into the library blocks its thread for a whole exchange (up to the lock's 5 s and the
reply's 10 s), so here each one runs on a thread of the loop's default executor and the
coroutine awaits it; the loop goes on meanwhile::

    import asyncio
    import tp7xx.aio

    async def main():
        async with tp7xx.aio.open_host("192.168.1.50") as printer:
            status = await printer.status_info()
        print(status.print_state_detail, status.media_status)

        async with tp7xx.aio.Fleet() as fleet:
            for address in ("192.168.1.50", "192.168.1.51"):
                fleet.add_host(address)
            async for result in fleet.results(time_limit_ms=15000):   # as each comes
                print(result.name, result.status_info() if result.ok else result.error)

    asyncio.run(main())

Cancelling a task that awaits a call cancels the await at once; the exchange itself cannot be
stopped half way, so it ends in its thread within the library's bounds, and nothing stays open:
a printer opened for a cancelled ``open_*`` is closed, and a printer or fleet closed while its
calls still run is released when the last of them ends (:meth:`AsyncPrinter.aclose` waits for
that). ``asyncio.run`` waits for those threads before it returns.

Progress and read-back callables run on the event loop's thread, in order, before the call's
await returns; an exception one raises is raised by the await, as in the blocking API.
"""

import asyncio
import functools
import os
from types import TracebackType
from typing import (Any, AsyncIterator, Callable, Generator, List, Optional, Set, Type, TypeVar,
                    Union)

from . import printer as _printer
from .fleet import Fleet as _Fleet
from .fleet import FleetResult
from .printer import BytesLike, Printer, ProgressCallable, ReadBackCallable
from .records import (ConfigurationResult, FirmwareVersion, NfcTag, PbbConfiguration, ReadBack,
                      StatusInfo)

_Result = TypeVar("_Result")


def _retrieve(work: "asyncio.Future[Any]") -> None:
    # The outcome of work nobody awaits any more (its await was cancelled) is read, so that
    # asyncio does not report it as never retrieved.
    if not work.cancelled():
        work.exception()


class _Calls:
    """The calls of one printer or fleet, each on a thread of the loop's default executor."""

    def __init__(self) -> None:
        self._running: Set["asyncio.Future[Any]"] = set()

    async def run(self, work: Callable[[], _Result]) -> _Result:
        loop = asyncio.get_running_loop()
        future = loop.run_in_executor(None, work)
        self._running.add(future)
        future.add_done_callback(self._ended)
        # Shielded: a cancel ends the await, never the future, which ends with its thread.
        return await asyncio.shield(future)

    def _ended(self, future: "asyncio.Future[Any]") -> None:
        self._running.discard(future)
        _retrieve(future)

    async def wait(self) -> None:
        """Until every call started so far has ended in its thread (also those whose awaits
        were cancelled)."""
        while self._running:
            await asyncio.wait(list(self._running))


def _on_loop(loop: asyncio.AbstractEventLoop, action: Optional[Callable[..., None]],
             errors: List[BaseException]) -> Optional[Callable[..., None]]:
    """action, called on the loop's thread instead of the worker's; its first exception is kept
    for the await to raise."""
    if action is None:
        return None
    if not callable(action):
        raise TypeError("the callback must be callable, not %s" % type(action).__name__)

    def run(*arguments: Any) -> None:
        if errors:
            return
        try:
            action(*arguments)
        except BaseException as error:  # noqa: BLE001 - raised by the await
            errors.append(error)

    def from_worker(*arguments: Any) -> None:
        try:
            loop.call_soon_threadsafe(run, *arguments)
        except RuntimeError:  # the loop has closed: nobody awaits the call any more
            pass

    return from_worker


class AsyncPrinter:
    """A :class:`tp7xx.Printer` whose operations are coroutines (see the module's text).

    Opened by :func:`open_queue`, :func:`open_host` or :func:`open_device`; an async context
    manager, closed by :meth:`close` or :meth:`aclose`. Tasks may share it: their exchanges take
    turns under the printer access lock, as threads' do.
    """

    def __init__(self, printer: Printer) -> None:
        self._printer = printer
        self._calls = _Calls()

    @property
    def printer(self) -> Printer:
        """The blocking :class:`tp7xx.Printer` underneath (its calls block the calling thread)."""
        return self._printer

    @property
    def kind(self) -> str:
        return self._printer.kind

    @property
    def name(self) -> str:
        return self._printer.name

    @property
    def closed(self) -> bool:
        return self._printer.closed

    def __repr__(self) -> str:
        return "<tp7xx.aio.AsyncPrinter %s %r%s>" % (self.kind, self.name,
                                                     " closed" if self.closed else "")

    async def _run(self, operation: Callable[..., _Result], *arguments: Any) -> _Result:
        return await self._calls.run(functools.partial(operation, *arguments))

    async def _run_reporting(self, operation: Callable[..., _Result], *arguments: Any,
                             **callables: Optional[Callable[..., None]]) -> _Result:
        loop = asyncio.get_running_loop()
        errors: List[BaseException] = []
        wrapped = {name: _on_loop(loop, action, errors) for name, action in callables.items()}
        result = await self._calls.run(functools.partial(operation, *arguments, **wrapped))
        # The callables' calls were queued before the call's end reached this task.
        await asyncio.sleep(0)
        if errors:
            raise errors[0]
        return result

    async def status(self) -> bytes:
        """:meth:`tp7xx.Printer.status`: the raw 32-byte status record."""
        return await self._run(self._printer.status)

    async def status_info(self) -> StatusInfo:
        """:meth:`tp7xx.Printer.status_info`: the status record decoded."""
        return await self._run(self._printer.status_info)

    async def firmware_version(self) -> FirmwareVersion:
        return await self._run(self._printer.firmware_version)

    async def pbb_configuration(self) -> PbbConfiguration:
        return await self._run(self._printer.pbb_configuration)

    async def nfc_tag(self) -> NfcTag:
        return await self._run(self._printer.nfc_tag)

    async def set_density(self, density: int) -> None:
        await self._run(self._printer.set_density, density)

    async def network_configuration(self) -> bytes:
        return await self._run(self._printer.network_configuration)

    async def send_print_data(self, data: BytesLike,
                              progress: Optional[ProgressCallable] = None) -> None:
        """:meth:`tp7xx.Printer.send_print_data`; progress runs on the loop's thread."""
        await self._run_reporting(self._printer.send_print_data,
                                  _printer._block(data, "AsyncPrinter.send_print_data"),
                                  progress=progress)

    async def write_firmware_data(self, data: BytesLike, value: int, delay_ms: int,
                                  progress: Optional[ProgressCallable] = None) -> None:
        await self._run_reporting(self._printer.write_firmware_data,
                                  _printer._block(data, "AsyncPrinter.write_firmware_data"),
                                  value, delay_ms, progress=progress)

    async def send_pbb_firmware(self, data: BytesLike, value: int,
                                progress: Optional[ProgressCallable] = None) -> None:
        await self._run_reporting(self._printer.send_pbb_firmware,
                                  _printer._block(data, "AsyncPrinter.send_pbb_firmware"),
                                  value, progress=progress)

    async def write_network_configuration(self, record: BytesLike,
                                          read_back: Optional[ReadBackCallable] = None
                                          ) -> ConfigurationResult:
        """:meth:`tp7xx.Printer.write_network_configuration`; read_back runs on the loop's
        thread."""
        return await self._run_reporting(self._printer.write_network_configuration,
                                         _printer._block(record, "AsyncPrinter.write_network_configuration"),
                                         read_back=read_back)

    def close(self) -> None:
        """Closes the printer without waiting: later calls raise :class:`tp7xx.InvalidArgument`,
        and calls still running release it when the last of them ends."""
        self._printer.close()

    async def aclose(self) -> None:
        """Closes the printer and waits, without blocking the loop, until the calls still
        running (also those whose awaits were cancelled) have ended and released it."""
        self._printer.close()
        await self._calls.wait()

    async def __aenter__(self) -> "AsyncPrinter":
        return self

    async def __aexit__(self, kind: Optional[Type[BaseException]], value: Optional[BaseException],
                        traceback: Optional[TracebackType]) -> None:
        # Never waits: a cancelled task leaves at once, and the exchange it started releases the
        # printer when it ends.
        self.close()


class _Opening:
    """What open_* give: awaited, the :class:`AsyncPrinter`; used with ``async with``, the
    printer for the block, closed after it."""

    def __init__(self, opener: Callable[[], Printer]) -> None:
        self._opener = opener
        self._printer: Optional[AsyncPrinter] = None

    async def _open(self) -> AsyncPrinter:
        loop = asyncio.get_running_loop()
        work = loop.run_in_executor(None, self._opener)
        try:
            # Shielded: a cancel leaves the open to end in its thread, and closes what it opened.
            return AsyncPrinter(await asyncio.shield(work))
        except asyncio.CancelledError:
            work.add_done_callback(_close_opened)
            raise

    def __await__(self) -> Generator[Any, None, AsyncPrinter]:
        return self._open().__await__()

    async def __aenter__(self) -> AsyncPrinter:
        self._printer = await self._open()
        return self._printer

    async def __aexit__(self, kind: Optional[Type[BaseException]], value: Optional[BaseException],
                        traceback: Optional[TracebackType]) -> None:
        if self._printer is not None:
            self._printer.close()


def _close_opened(work: "asyncio.Future[Printer]") -> None:
    if not work.cancelled() and work.exception() is None:
        work.result().close()


def open_queue(name: str) -> _Opening:
    """:func:`tp7xx.open_queue` off the loop: ``await`` it or use it with ``async with``."""
    return _Opening(functools.partial(_printer.open_queue, name))


def open_host(address: str) -> _Opening:
    """:func:`tp7xx.open_host` off the loop (a host name is resolved on the worker thread)."""
    return _Opening(functools.partial(_printer.open_host, address))


def open_device(path: Union[str, "os.PathLike[str]"]) -> _Opening:
    """:func:`tp7xx.open_device` off the loop."""
    return _Opening(functools.partial(_printer.open_device, path))


class Fleet:
    """A :class:`tp7xx.Fleet` whose rounds are awaited. Printers are added as in the blocking
    fleet (adding talks to no printer); a round runs on an executor thread, and its results
    come to the loop as each printer gives one."""

    def __init__(self, max_in_flight: int = 0) -> None:
        self._fleet = _Fleet(max_in_flight)
        self._calls = _Calls()

    @property
    def fleet(self) -> _Fleet:
        """The blocking :class:`tp7xx.Fleet` underneath."""
        return self._fleet

    def __len__(self) -> int:
        return len(self._fleet)

    def add_queue(self, name: str) -> int:
        return self._fleet.add_queue(name)

    def add_host(self, address: str) -> int:
        return self._fleet.add_host(address)

    def add_device(self, path: Union[str, "os.PathLike[str]"]) -> int:
        return self._fleet.add_device(path)

    async def poll(self, time_limit_ms: int = 30000) -> List[FleetResult]:
        """:meth:`tp7xx.Fleet.poll` off the loop: every printer's result of one round."""
        return [result async for result in self.results(time_limit_ms)]

    async def results(self, time_limit_ms: int = 30000) -> AsyncIterator[FleetResult]:
        """One round, each printer's result as it comes. Leaving the loop early, or a cancel,
        lets the round end in its thread within its time limit; its other results are dropped."""
        loop = asyncio.get_running_loop()
        queue: "asyncio.Queue[Optional[FleetResult]]" = asyncio.Queue()

        def arrived(result: FleetResult) -> None:
            try:
                loop.call_soon_threadsafe(queue.put_nowait, result)
            except RuntimeError:  # the loop has closed
                pass

        def round_() -> List[FleetResult]:
            try:
                return self._fleet.poll(time_limit_ms, on_result=arrived)
            finally:
                try:
                    loop.call_soon_threadsafe(queue.put_nowait, None)
                except RuntimeError:
                    pass

        work = asyncio.ensure_future(self._calls.run(round_))
        try:
            while True:
                result = await queue.get()
                if result is None:
                    break
                yield result
            # The round's own failure (Busy for a second round at once, a closed fleet).
            await work
        finally:
            if not work.done():
                # Nobody reads the rest; the round ends in its thread.
                work.add_done_callback(_retrieve)

    def close(self) -> None:
        """Closes the fleet without waiting; a round still running releases it when it ends."""
        self._fleet.close()

    async def aclose(self) -> None:
        """Closes the fleet and waits, off the loop, until a round still running has ended."""
        self._fleet.close()
        await self._calls.wait()

    @property
    def closed(self) -> bool:
        return self._fleet.closed

    async def __aenter__(self) -> "Fleet":
        return self

    async def __aexit__(self, kind: Optional[Type[BaseException]], value: Optional[BaseException],
                        traceback: Optional[TracebackType]) -> None:
        self.close()


__all__ = ["AsyncPrinter", "Fleet", "open_queue", "open_host", "open_device"]
