"""Many printers' status at once: the library's fleet engine.

A :class:`Fleet` polls every printer added to it concurrently from one thread of the library
(network printers on one event loop, USB printers and lookups on a few threads of its own), each
exchange with the rules of a single :meth:`Printer.status`: the printer access lock (tried
without waiting, then :class:`Busy`), the connect and reply bounds. A printer that fails is a
result, never an exception of the round::

    with tp7xx.Fleet() as fleet:
        for address in addresses:
            fleet.add_host(address)
        for result in fleet.poll(time_limit_ms=5000):
            print(result.name, result.status_info() if result.ok else result.error)
"""

import ctypes
import os
from dataclasses import dataclass
from typing import Any, Callable, Dict, List, Optional, Tuple, Union

from . import _native, errors
from ._handle import HandleOwner, SharedHandle
from .printer import Callbacks, decode_status, name_argument
from .records import StatusInfo


@dataclass(frozen=True)
class FleetResult:
    """One printer's result in a round."""

    #: The id its add_* call gave.
    printer: int
    #: How it was added: "queue", "host" or "device".
    kind: str
    #: The queue name, address or device path it was added by.
    name: str
    #: The 32-byte status record; None when the printer gave none. With
    #: :class:`NotAStatusRecord` the 32 bytes that came, for whoever wants them.
    record: Optional[bytes]
    #: Why the printer gave no record (an exception of its kind, not raised); None when it did.
    error: Optional[errors.Error]
    #: From the round's start to this result.
    elapsed_ms: int

    @property
    def ok(self) -> bool:
        """True when the printer answered with its status record."""
        return self.error is None

    def status_info(self) -> StatusInfo:
        """The record decoded; raises :attr:`error` when the printer gave none, and
        :class:`NotAStatusRecord` for a reply that cannot be the printer's."""
        if self.error is not None:
            raise self.error
        assert self.record is not None
        return decode_status(self.record)


#: Called on the polling thread for each result as it comes.
ResultCallable = Callable[[FleetResult], None]


def _destroy(handle: int) -> None:
    _native.library().tp7xx_fleet_destroy(ctypes.c_void_p(handle))


class Fleet(HandleOwner):
    """Printers whose status is polled together, a round at a time (see the module's text).

    Printers may be added from any thread, also while a round runs (they take part from the
    next round on); one round runs at a time (a second one at once raises :class:`Busy`).
    :meth:`close` (or the end of a ``with`` block) lets a running round finish first. Raises
    :class:`NotSupported` when the loaded library has no fleet engine.
    """

    def __init__(self, max_in_flight: int = 0) -> None:
        """max_in_flight bounds the exchanges open at once (0: what the process's descriptor
        limit leaves room for, up to 4096)."""
        dll = errors.library()
        if not _native.has_fleet(dll):
            raise errors.NotSupported(
                "tp7xx.Fleet: the library %s has no fleet engine" % _native.loaded_path(dll),
                errors.NotSupported.code, "not supported")
        if not isinstance(max_in_flight, int) or max_in_flight < 0:
            raise errors.invalid_argument("tp7xx.Fleet: max_in_flight must be 0 or more")
        handle = ctypes.c_void_p()
        errors.raise_for(dll.tp7xx_fleet_create(max_in_flight, ctypes.byref(handle)))
        self._handle = SharedHandle(handle.value or 0, _destroy)
        self._printers: Dict[int, Tuple[str, str]] = {}

    def __len__(self) -> int:
        return len(self._printers)

    @property
    def printers(self) -> Dict[int, Tuple[str, str]]:
        """Every printer added: id -> (kind, name)."""
        return dict(self._printers)

    def _add(self, function: str, kind: str, value: Any, name: str, path: bool = False) -> int:
        where = "Fleet.add_" + kind
        argument = name_argument(value, name, where, path)
        printer = ctypes.c_uint64()
        with self._handle.use(where, "fleet") as handle:
            code = getattr(_native.library(), function)(ctypes.c_void_p(handle), argument,
                                                        ctypes.byref(printer))
            failure = errors.failure(code)
        if failure is not None:
            raise failure
        self._printers[printer.value] = (kind, argument.decode("utf-8"))
        return printer.value

    def add_queue(self, name: str) -> int:
        """Adds a printer by print queue (routed as :func:`open_queue` routes it, asked at its
        first poll); returns its id. An unknown queue is a result of the round, not an error
        here."""
        return self._add("tp7xx_fleet_add_queue", "queue", name, "name")

    def add_host(self, address: str) -> int:
        """Adds a network printer by "NAME", "IPv4" or "[IPv6]" with an optional ":PORT";
        returns its id. :class:`InvalidArgument` for a text that is no address."""
        return self._add("tp7xx_fleet_add_host", "host", address, "address")

    def add_device(self, path: Union[str, "os.PathLike[str]"]) -> int:
        """Adds a USB printer by its print interface's path; returns its id."""
        return self._add("tp7xx_fleet_add_device", "device", path, "path", path=True)

    def poll(self, time_limit_ms: int = 30000,
             on_result: Optional[ResultCallable] = None) -> List[FleetResult]:
        """Polls every printer once, concurrently, and returns each one's result in the order
        they came, when all have one or after time_limit_ms (a printer without a result by then
        has :class:`Timeout`). on_result, when given, gets each result as it comes, on this
        thread; an exception it raises is raised when the round has ended."""
        where = "Fleet.poll"
        if not isinstance(time_limit_ms, int) or not 0 <= time_limit_ms <= 0xFFFFFFFF:
            raise errors.invalid_argument("%s: time_limit_ms must be 0 to 4294967295" % where)
        dll = _native.library()
        results: List[FleetResult] = []
        callbacks = Callbacks()
        report = on_result

        def collect(context: Any, pointer: Any) -> None:
            item = pointer.contents
            code = int(item.result)
            error: Optional[errors.Error] = None
            if code != _native.OK:
                message = _native.text(item.message or b"")
                result_text = _native.text(dll.tp7xx_result_text(code) or b"")
                error = errors.error_class(code)(message or result_text, code, result_text)
            kind, name = self._printers.get(int(item.printer), ("", ""))
            came = error is None or isinstance(error, errors.NotAStatusRecord)
            result = FleetResult(printer=int(item.printer), kind=kind, name=name,
                                 record=bytes(item.record) if came else None,
                                 error=error, elapsed_ms=int(item.elapsedMs))
            results.append(result)
            if report is not None:
                report(result)

        callback = _native.FleetCallback(callbacks.guard(collect))
        with self._handle.use(where, "fleet") as handle:
            code = dll.tp7xx_fleet_poll(ctypes.c_void_p(handle), time_limit_ms, callback, None)
            failure = errors.failure(code)
        callbacks.raise_pending(failure)
        return results


__all__ = ["Fleet", "FleetResult", "ResultCallable"]

from . import _publish  # noqa: E402 - the package binds its names from this module

_publish(__name__)
