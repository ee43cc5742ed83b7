"""tp7xx: QUOR TP7xx thermal label printers from Python, over the TP7xx library's C API.

Open a printer by print-queue name, network address or USB device path; every operation is
one exchange with the printer that takes the machine-wide printer access lock, so programs and
threads that share a printer take turns::

    import tp7xx

    with tp7xx.open_queue("TP7xx Front Desk") as printer:
        status = printer.status_info()
        print(status.print_state_detail, status.media_status)

    with tp7xx.open_host("192.168.1.50") as printer:    # "NAME", "IPv4" or "[IPv6]", ":PORT"
        record = printer.status()                      # the raw 32 bytes

    with tp7xx.open_device("/dev/usb/lp0") as printer:
        printer.send_print_data(label, progress=lambda written, total: ...)

Records are frozen dataclasses (:class:`StatusInfo`, :class:`FirmwareVersion`,
:class:`PbbConfiguration`, :class:`NfcTag`) whose enumerated fields are enums carrying the
library's texts; raw records are bytes, and :func:`decode_status` decodes a status record read
before without talking to a printer. A reply that cannot be a status record (a field's value
that no table lists, a text that is not UTF-8) is not decoded: :class:`NotAStatusRecord`.

Failures raise one exception class per kind, all under :class:`Error`: :class:`Busy`,
:class:`Timeout`, :class:`NotFound`, :class:`ConnectionFailed`, :class:`IOFailure`,
:class:`NotReady`, :class:`NotSupported`, :class:`InvalidArgument`,
:class:`NotAStatusRecord`, :class:`AccessDenied`, :class:`SpoolerUnavailable`,
:class:`OutOfMemory`, :class:`OperatingSystemError`, :class:`InternalError`; each carries the
library's message. A code from a newer library comes as :class:`Error` itself.
The library's log lines go to the logger "tp7xx".

The native library is loaded at the first call, never by the import: on Linux by its SONAME
``libTP7xxCommunicationNative.so.1`` (Debian package libtp7xx1), on Windows
``TP7xxCommunicationNative.dll`` from beside this package; the environment variable
``TP7XX_LIBRARY`` names another file. :class:`LibraryNotFound` says which files were tried.

:class:`Fleet` polls many printers' status at once through the library's fleet engine; a
printer that does not answer delays no other.

For asyncio, :mod:`tp7xx.aio` offers printers and fleets whose calls are awaited and never
block the event loop.

For tests without a printer, :mod:`tp7xx.testing` is a pytest plugin whose ``simulated_printer``
fixture runs the simulator ``tp7xx-sim``.
"""

# The names below come from their modules when first used, not by the import: a program that
# asks one printer's status never pays for the records' enums and dataclasses, the fleet or the
# simulator (the difference between an import of milliseconds and one of tens of them).
_EXPORTS = {
    "errors": ("AccessDenied", "Busy", "ConnectionFailed", "Error", "InternalError",
               "InvalidArgument", "IOFailure", "LibraryNotFound", "NotAStatusRecord", "NotFound",
               "NotReady", "NotSupported", "OperatingSystemError", "OutOfMemory",
               "SpoolerUnavailable", "Timeout"),
    "fleet": ("Fleet", "FleetResult"),
    "printer": ("Printer", "decode_status", "library_path", "library_version", "open_device",
                "open_host", "open_queue"),
    "_types": ("BytesLike", "ProgressCallable", "ReadBackCallable"),
    "records": ("BatteryHealth", "BatteryStatus", "Brand", "ChargingAdapter", "ChargingStatus",
                "ConfigurationResult", "CounterMode", "CutterStatus", "ErrorStatus",
                "FirmwareVersion", "LabelColor", "MediaForm", "MediaStatus", "MediaType",
                "NfcTag", "PbbConfiguration", "PrintColor", "PrintState", "PrintStateDetail",
                "ReadBack", "StatusInfo", "TextEnum"),
}
_MODULE_OF = {name: module for module, names in _EXPORTS.items() for name in names}

# Type checkers see every name at once (TYPE_CHECKING is False when the package runs, without
# importing typing for it).
TYPE_CHECKING = False
if TYPE_CHECKING:
    from ._types import BytesLike, ProgressCallable, ReadBackCallable
    from .errors import (AccessDenied, Busy, ConnectionFailed, Error, InternalError,
                         InvalidArgument, IOFailure, LibraryNotFound, NotAStatusRecord, NotFound,
                         NotReady, NotSupported, OperatingSystemError, OutOfMemory,
                         SpoolerUnavailable, Timeout)
    from .fleet import Fleet, FleetResult
    from .printer import (Printer, decode_status, library_path, library_version, open_device,
                          open_host, open_queue)
    from .records import (BatteryHealth, BatteryStatus, Brand, ChargingAdapter, ChargingStatus,
                          ConfigurationResult, CounterMode, CutterStatus, ErrorStatus,
                          FirmwareVersion, LabelColor, MediaForm, MediaStatus, MediaType, NfcTag,
                          PbbConfiguration, PrintColor, PrintState, PrintStateDetail, ReadBack,
                          StatusInfo, TextEnum)


def _publish(module_name: str) -> None:
    # Each module calls this as its import ends, so that the package's names are bound when
    # their module is imported, as by an eager import: a later change to the module's own name
    # (a test's monkeypatch) leaves the package's as it was.
    import sys

    module = sys.modules[module_name]
    for name in _EXPORTS[module_name.rpartition(".")[2]]:
        globals().setdefault(name, getattr(module, name))


def __getattr__(name: str) -> object:
    module = _MODULE_OF.get(name)
    if module is None:
        raise AttributeError("module 'tp7xx' has no attribute %r" % name)
    import importlib

    importlib.import_module("." + module, __name__)
    return globals()[name]


def __dir__() -> list:
    return sorted(set(globals()) | set(_MODULE_OF))


from . import _logging  # noqa: E402,F401 - sets the library's log callback when it loads

try:
    from ._version import __version__  # type: ignore[import]
except ImportError:  # a source checkout: the packages' build writes _version.py
    __version__ = "0+source"

__all__ = [
    "open_queue", "open_host", "open_device", "Printer", "decode_status", "library_version",
    "library_path", "ProgressCallable", "ReadBackCallable", "BytesLike", "Fleet", "FleetResult",
    "StatusInfo", "FirmwareVersion", "PbbConfiguration", "NfcTag", "ReadBack",
    "ConfigurationResult", "PrintState", "PrintStateDetail", "CutterStatus", "ErrorStatus",
    "MediaStatus", "ChargingAdapter", "ChargingStatus", "BatteryStatus", "BatteryHealth", "Brand",
    "MediaType", "MediaForm", "LabelColor", "PrintColor", "CounterMode", "TextEnum",
    "Error", "InvalidArgument", "NotFound", "Busy", "Timeout", "ConnectionFailed", "IOFailure",
    "NotReady", "NotSupported", "OutOfMemory", "OperatingSystemError", "InternalError",
    "NotAStatusRecord", "AccessDenied", "SpoolerUnavailable", "LibraryNotFound", "__version__",
]
