"""A printer opened by queue name, network address or USB device path, and its operations."""

# Annotations stay text, so that typing and the records are imported only by the calls that use
# them: a raw status needs neither.
from __future__ import annotations

import ctypes
import os

from . import _native, errors
from ._handle import HandleOwner, SharedHandle

TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import Any, Callable, List, Optional, TypeVar, Union

    from ._types import BytesLike, ProgressCallable, ReadBackCallable
    from .records import (ConfigurationResult, FirmwareVersion, NfcTag, PbbConfiguration,
                          StatusInfo)

    _Callable = TypeVar("_Callable", bound=Callable[..., None])

_UINT32_MAX = 0xFFFFFFFF


def _records() -> Any:
    # The decoded records' module, imported by the first call that decodes one.
    from . import records

    return records


def _whole(value: Any, name: str, maximum: int, where: str) -> int:
    # ctypes would cut a larger number to its low bits silently: another density, another value.
    try:
        number = int(value.__index__())
    except (AttributeError, TypeError):
        raise TypeError("%s: %s must be an integer, not %s" % (where, name,
                                                               type(value).__name__)) from None
    if not 0 <= number <= maximum:
        raise errors.invalid_argument("%s: %s %d is out of range (0 to %d)" % (where, name, number,
                                                                               maximum))
    return number


def _block(data: BytesLike, where: str) -> bytes:
    if isinstance(data, bytes):
        return data
    try:
        return bytes(memoryview(data))
    except TypeError:
        raise TypeError("%s: data must be bytes-like, not %s" % (where,
                                                                 type(data).__name__)) from None


def _callable(action: _Callable, name: str) -> _Callable:
    # Found now, not half way through a transfer that cannot stop.
    if not callable(action):
        raise TypeError("%s must be callable, not %s" % (name, type(action).__name__))
    return action


class Callbacks:
    """The first exception a Python callback raised during a C call, raised after the call:
    ctypes cannot let it through the library, and the library cannot be stopped half way."""

    def __init__(self) -> None:
        self.error: Optional[BaseException] = None

    def guard(self, action: Callable[..., None]) -> Callable[..., None]:
        def run(*arguments: Any) -> None:
            if self.error is not None:
                return
            try:
                action(*arguments)
            except BaseException as error:  # noqa: BLE001 - raised again after the call
                self.error = error

        return run

    # The C function pointers (a null one for None); the caller keeps the object for the whole
    # call, as the library holds its address until it returns.
    def progress(self, progress: Optional[ProgressCallable]) -> Any:
        if progress is None:
            return ctypes.cast(0, _native.ProgressCallback)
        report = _callable(progress, "progress")

        def call(context: Any, written: int, total: int) -> None:
            report(written, total)

        return _native.ProgressCallback(self.guard(call))

    def read_back(self, read_back: Optional[ReadBackCallable]) -> Any:
        if read_back is None:
            return ctypes.cast(0, _native.ReadBackCallback)
        report = _callable(read_back, "read_back")

        def call(context: Any, attempt: int, record: Any, length: int, agrees: int) -> None:
            data = ctypes.string_at(record, length) if length and record else b""
            report(_records().ReadBack(attempt=attempt, record=data, agrees=bool(agrees)))

        return _native.ReadBackCallback(self.guard(call))

    def raise_pending(self, failure: Optional[errors.Error]) -> None:
        if self.error is not None:
            error = self.error
            self.error = None
            if failure is not None:
                error.__context__ = failure
            raise error
        if failure is not None:
            raise failure


class Printer(HandleOwner):
    """One printer, opened by :func:`open_queue`, :func:`open_host` or :func:`open_device`.

    Opening talks to no printer: every method is one exchange of its own, which takes the
    machine-wide printer access lock (waiting at most 5000 ms, else :class:`Busy`), opens the
    transport, talks, closes it and gives the lock back. Methods block the calling thread for
    the whole exchange and release the GIL meanwhile, so other Python threads run.

    Threads may share a printer: the lock makes their exchanges take turns. :meth:`close` (or
    the end of a ``with`` block) waits for no one: calls already running finish, the handle is
    released after the last of them, and later calls raise :class:`InvalidArgument`.

    Every method raises a subclass of :class:`tp7xx.Error` when the library reports a failure.
    """

    def __init__(self, handle: int, kind: str, name: str) -> None:
        self._handle = SharedHandle(handle, _close_printer)
        self._kind = kind
        self._name = name

    @property
    def kind(self) -> str:
        """How the printer was opened: "queue", "host" or "device"."""
        return self._kind

    @property
    def name(self) -> str:
        """The queue name, address or device path it was opened by."""
        return self._name

    def __repr__(self) -> str:
        return "<tp7xx.Printer %s %r%s>" % (self._kind, self._name,
                                            " closed" if self.closed else "")

    def _run(self, where: str, function: str, *arguments: Any,
             callbacks: Optional[Callbacks] = None) -> None:
        with self._handle.use(where, "printer") as handle:
            code = getattr(_native.library(), function)(ctypes.c_void_p(handle), *arguments)
            # Read at once, on this thread: closing the handle would clear the library's text.
            failure = errors.failure(code)
        if callbacks is not None:
            callbacks.raise_pending(failure)
        elif failure is not None:
            raise failure

    def status(self) -> bytes:
        """The raw 32-byte status record, whatever the printer is doing (USB and network)."""
        record = (ctypes.c_uint8 * _native.STATUS_LENGTH)()
        self._run("Printer.status", "tp7xx_read_status", record, len(record))
        return bytes(record)

    def status_info(self) -> StatusInfo:
        """The status record decoded (USB and network); :class:`NotAStatusRecord` for a reply
        that cannot be the printer's."""
        info = _native.StatusInfoStruct()
        self._run("Printer.status_info", "tp7xx_read_status_info", ctypes.byref(info))
        return _records().StatusInfo._from_c(info)

    def firmware_version(self) -> FirmwareVersion:
        """The firmware version (USB only). :class:`NotReady` when the printer is still printing
        after a pause of 3000 ms."""
        version = _native.FirmwareVersionStruct()
        self._run("Printer.firmware_version", "tp7xx_read_firmware_version", ctypes.byref(version))
        return _records().FirmwareVersion._from_c(version)

    def pbb_configuration(self) -> PbbConfiguration:
        """The configuration block of the PBB module (USB only). :class:`NotReady` when the
        printer is still printing after a pause of 3000 ms."""
        configuration = _native.PbbConfigurationStruct()
        self._run("Printer.pbb_configuration", "tp7xx_read_pbb_configuration",
                  ctypes.byref(configuration))
        return _records().PbbConfiguration._from_c(configuration)

    def nfc_tag(self) -> NfcTag:
        """The NFC tag of the loaded label roll (USB only). :class:`NotReady` when the printer is
        not idle, also after a pause of 3000 ms."""
        tag = _native.NfcTagDataStruct()
        self._run("Printer.nfc_tag", "tp7xx_read_nfc_tag_data", ctypes.byref(tag))
        return _records().NfcTag._from_c(tag)

    def set_density(self, density: int) -> None:
        """Sets the print density, 0 to 255 (USB only). :class:`NotReady` when the printer was
        not idle and nothing was sent; the printer confirms nothing either way."""
        value = _whole(density, "density", 255, "Printer.set_density")
        self._run("Printer.set_density", "tp7xx_set_print_density", value)

    def send_print_data(self, data: BytesLike, progress: Optional[ProgressCallable] = None) -> None:
        """Sends print data unchanged, then ends the exchange (USB and network).

        progress(written, total) is called on this thread after each piece: each 4096-byte
        chunk over USB, once over the network. :class:`NotReady` when the printer did not become
        idle (nothing was sent). An exception raised by progress cannot stop the transfer; it
        is raised when the call returns.
        """
        block = _block(data, "Printer.send_print_data")
        callbacks = Callbacks()
        self._run("Printer.send_print_data", "tp7xx_send_print_data", block, len(block),
                  callbacks.progress(progress), None, callbacks=callbacks)

    def write_firmware_data(self, data: BytesLike, value: int, delay_ms: int,
                            progress: Optional[ProgressCallable] = None) -> None:
        """One firmware block (USB only): its 14-byte header carrying value and the block's
        length, a pause of delay_ms with the printer held, then the block, written in whatever
        state the printer is. progress as for :meth:`send_print_data`."""
        where = "Printer.write_firmware_data"
        number = _whole(value, "value", _UINT32_MAX, where)
        delay = _whole(delay_ms, "delay_ms", _UINT32_MAX, where)
        block = _block(data, where)
        callbacks = Callbacks()
        self._run(where, "tp7xx_write_firmware_data", delay, block, len(block), number,
                  callbacks.progress(progress), None, callbacks=callbacks)

    def send_pbb_firmware(self, data: BytesLike, value: int,
                          progress: Optional[ProgressCallable] = None) -> None:
        """One block of the PBB module's firmware (USB only): :meth:`write_firmware_data` with a
        pause of 1000 ms."""
        where = "Printer.send_pbb_firmware"
        number = _whole(value, "value", _UINT32_MAX, where)
        block = _block(data, where)
        callbacks = Callbacks()
        self._run(where, "tp7xx_send_pbb_firmware", block, len(block), number,
                  callbacks.progress(progress), None, callbacks=callbacks)

    def network_configuration(self) -> bytes:
        """The 61-byte network configuration record (USB only). :class:`NotReady` when the
        printer is still printing after a pause of 3000 ms."""
        record = (ctypes.c_uint8 * _native.NETWORK_CONFIGURATION_LENGTH)()
        self._run("Printer.network_configuration", "tp7xx_read_network_configuration", record,
                  len(record))
        return bytes(record)

    def write_network_configuration(self, record: BytesLike,
                                    read_back: Optional[ReadBackCallable] = None
                                    ) -> ConfigurationResult:
        """Writes a 61-byte network configuration record and confirms it by reading it back, up
        to 15 times 2000 ms apart (USB only); read_back gets each :class:`ReadBack` on this
        thread. Returns whether the record was confirmed, not written (the printer was
        printing) or written but never confirmed; a record of another length raises
        :class:`InvalidArgument`."""
        where = "Printer.write_network_configuration"
        block = _block(record, where)
        result = ctypes.c_int32(-1)
        callbacks = Callbacks()
        self._run(where, "tp7xx_write_network_configuration", block, len(block),
                  ctypes.byref(result), callbacks.read_back(read_back), None,
                  callbacks=callbacks)
        return _records().ConfigurationResult(result.value)


def _close_printer(handle: int) -> None:
    _native.library().tp7xx_close(ctypes.c_void_p(handle))


def name_argument(value: Any, name: str, where: str, path: bool = False) -> bytes:
    if path and isinstance(value, os.PathLike):
        value = os.fspath(value)
    if isinstance(value, bytes) and path:
        try:
            value = value.decode("utf-8")
        except UnicodeDecodeError:
            raise errors.invalid_argument("%s: %s is not valid UTF-8" % (where, name)) from None
    if not isinstance(value, str):
        raise TypeError("%s: %s must be a str, not %s" % (where, name, type(value).__name__))
    # The library reads a NUL-terminated text: anything after a NUL would be dropped unseen.
    if "\0" in value:
        raise errors.invalid_argument("%s: %s contains a NUL character" % (where, name))
    try:
        return value.encode("utf-8")
    except UnicodeEncodeError:
        raise errors.invalid_argument("%s: %s is not valid UTF-8" % (where, name)) from None


def _open(function: str, kind: str, value: Any, name: str, path: bool = False) -> Printer:
    where = "tp7xx." + function.replace("tp7xx_", "")
    argument = name_argument(value, name, where, path)
    dll = errors.library()
    handle = _native.PrinterHandle()
    errors.raise_for(getattr(dll, function)(argument, ctypes.byref(handle)))
    return Printer(handle.value or 0, kind, argument.decode("utf-8"))


def open_queue(name: str) -> Printer:
    """A printer by its print queue's name, routed as the host calls route it: a USB queue to
    the connected printer that serves it, any other to the network printer at its port's
    address, asked anew by every operation. :class:`NotFound` when the route leads nowhere."""
    return _open("tp7xx_open_queue", "queue", name, "name")


def open_host(address: str) -> Printer:
    """A network printer by "NAME", "IPv4" or "[IPv6]", each with an optional ":PORT" (9100).
    A host name is resolved now (:class:`NotFound` when it does not resolve)."""
    return _open("tp7xx_open_host", "host", address, "address")


def open_device(path: Union[str, "os.PathLike[str]"]) -> Printer:
    """A USB print interface by its path (/dev/usb/lpN on Linux, a device interface path on
    Windows)."""
    return _open("tp7xx_open_device", "device", path, "path", path=True)


def decode_status(record: BytesLike) -> StatusInfo:
    """Decodes a 32-byte status record read before (by :meth:`Printer.status`, the host's
    GetStatus, a log); talks to no printer. :class:`InvalidArgument` for another length,
    :class:`NotAStatusRecord` for a record that cannot be the printer's."""
    block = _block(record, "tp7xx.decode_status")
    info = _native.StatusInfoStruct()
    dll = errors.library()
    errors.raise_for(dll.tp7xx_decode_status(block, len(block), ctypes.byref(info)))
    return _records().StatusInfo._from_c(info)


def library_version() -> str:
    """The loaded library's version, "MAJOR.MINOR.PATCH"."""
    return _native.text(errors.library().tp7xx_version())


def library_path() -> str:
    """The file the native library was loaded from."""
    return _native.loaded_path(errors.library())


def __getattr__(name: str) -> Any:
    # The argument types' aliases, for those who import them from here.
    if name in ("BytesLike", "ProgressCallable", "ReadBackCallable"):
        from . import _types

        return getattr(_types, name)
    raise AttributeError("module %r has no attribute %r" % (__name__, name))


__all__: List[str] = ["Printer", "open_queue", "open_host", "open_device", "decode_status",
                      "library_version", "library_path", "ProgressCallable", "ReadBackCallable",
                      "BytesLike"]

from . import _publish  # noqa: E402 - the package binds its names from this module

_publish(__name__)
