"""The exceptions of the package: one class per result kind of the C API, all under :class:`Error`.

Each carries the library's own description of what happened (``tp7xx_last_error``), the
result code and its short text. Where a built-in exception means the same, the class derives
from it too, so ``except TimeoutError`` or ``except ValueError`` catch what they should.
"""

from __future__ import annotations

from . import _native

TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import Any, Dict, Optional, Type


class Error(Exception):
    """Any failure reported by the TP7xx library or by this package.

    Attributes:
        code: the C API's result (a negative ``TP7XX_ERROR_*`` value), or None for a failure of
            the package itself (the library could not be loaded).
        result_text: the library's short text for the code ("printer busy").
        message: the library's description of this failure: the source, kind and message of
            the error, as its log line has them.
    """

    code: Optional[int] = None

    def __init__(self, message: str, code: Optional[int] = None, result_text: str = "") -> None:
        super().__init__(message)
        if code is not None:
            self.code = code
        self.message = message
        self.result_text = result_text

    def __str__(self) -> str:
        # The library's text mostly says what happened in the result's own words already.
        if self.result_text and self.result_text not in self.message:
            return "%s: %s" % (self.result_text, self.message)
        return self.message


class InvalidArgument(Error, ValueError):
    """A null or empty name, a record of the wrong length, a number out of range; nothing was sent."""

    code = -1


class NotFound(Error):
    """No such print queue, no printer behind it, or a host name that does not resolve."""

    code = -2


class Busy(Error):
    """Another thread or process kept the printer for more than 5000 ms."""

    code = -3


class Timeout(Error, TimeoutError):
    """The printer did not answer, or did not take the bytes, in time."""

    code = -4


class ConnectionFailed(Error, ConnectionError):
    """The printer could not be reached: connection refused, device missing or not openable."""

    code = -5


class IOFailure(Error):
    """A read or write failed half way: the printer closed the connection, a short write."""

    code = -6


class NotReady(Error):
    """The printer was not ready for the command (printing, or not idle); nothing was sent."""

    code = -7


class NotSupported(Error):
    """The printer does not offer the operation over this route (a network printer answers only
    status requests and print data)."""

    code = -8


class OutOfMemory(Error, MemoryError):
    """The library ran out of memory."""

    code = -9


class OperatingSystemError(Error):
    """The operating system refused a call (the USB enumeration, the lock object)."""

    code = -10


class InternalError(Error):
    """Anything else; the message says what."""

    code = -11


class NotAStatusRecord(Error):
    """A reply came whole but is not a status record: a field holds a value no table of the
    record lists, or its text is not UTF-8 (an HTTP server on the port, a device that is no
    printer). Only decoding says so; :meth:`Printer.status` hands the bytes on as they came."""

    code = -12


class AccessDenied(Error, PermissionError):
    """The system refused access to the printer's device (on Linux: not in the device's group,
    lp on Debian)."""

    code = -13


class SpoolerUnavailable(Error):
    """The spooler (CUPS on Linux) did not answer, so whether the queue exists is not known."""

    code = -14


class LibraryNotFound(Error, OSError):
    """The native library could not be loaded; the message names every file tried and why each
    failed. Raised by the first call that needs the library, never by ``import tp7xx``."""


_BY_CODE: Dict[int, Type[Error]] = {
    cls.code: cls
    for cls in (InvalidArgument, NotFound, Busy, Timeout, ConnectionFailed, IOFailure, NotReady,
                NotSupported, OutOfMemory, OperatingSystemError, InternalError, NotAStatusRecord,
                AccessDenied, SpoolerUnavailable)
    if cls.code is not None
}


def error_class(code: int) -> Type[Error]:
    """The class for a C API result; :class:`Error` itself for a code this package does not know
    (a newer library)."""
    return _BY_CODE.get(code, Error)


def library() -> Any:
    """The loaded library (loaded at the first call); raises LibraryNotFound."""
    try:
        return _native.library()
    except _native.LibraryNotLoaded as error:
        raise LibraryNotFound(str(error)) from None


def failure(code: int) -> Optional[Error]:
    """The exception for the result of the call the current thread just made; None for success.
    Must be called before anything else calls the library on this thread."""
    if code == _native.OK:
        return None
    dll = _native.library()
    message = _native.text(dll.tp7xx_last_error() or b"")
    result_text = _native.text(dll.tp7xx_result_text(code) or b"")
    return error_class(code)(message or result_text, code, result_text)


def raise_for(code: int) -> None:
    """Raises the exception for a negative result of the call the current thread just made."""
    error = failure(code)
    if error is not None:
        raise error


def invalid_argument(message: str) -> InvalidArgument:
    """An InvalidArgument found by the package before calling the library."""
    return InvalidArgument(message, InvalidArgument.code, "invalid argument")

from . import _publish  # noqa: E402 - the package binds its names from this module

_publish(__name__)
