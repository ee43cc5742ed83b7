"""The library's log lines into Python's logging, logger "tp7xx".

The library logs an error line for every failure it is about to raise, and every such failure
reaches the caller: as the exception of the call (whose text carries the same words) or as the
error of a fleet result. So that a program's log holds each failure once, those lines go to
DEBUG; warnings (failures the library survives: a failed close, a skipped device) and
information keep their levels.

The callback is set once, when the library is loaded and before anything else calls it (the C
API allows setting it only while no call is inside the library), and stays for the life of the
process. ctypes takes the GIL for it on whatever thread the library logs from.
"""

from __future__ import annotations

import ctypes

from . import _native

TYPE_CHECKING = False
if TYPE_CHECKING:
    import logging
    from typing import Any, Optional

# logging (with re, traceback, string and threading behind it) is imported by the first line
# the library logs, not by the import of the package: a call that succeeds logs nothing.
_logger: Optional[logging.Logger] = None
_levels: dict = {}


def _get_logger() -> logging.Logger:
    global _logger
    if _logger is None:
        import logging

        logger = logging.getLogger("tp7xx")
        # A library leaves the output to the application: nothing is printed unless it
        # configures logging.
        logger.addHandler(logging.NullHandler())
        # TP7XX_LOG_ERROR, TP7XX_LOG_WARNING, TP7XX_LOG_INFORMATION.
        _levels.update({0: logging.DEBUG, 1: logging.WARNING, 2: logging.INFO})
        _logger = logger
    return _logger


def _forward(context: Any, level: int, line: bytes) -> None:
    # Nothing may escape into the library's thread; logging handles its own handler errors.
    try:
        logger = _get_logger()
        python_level = _levels.get(level, 30)  # logging.WARNING
        if logger.isEnabledFor(python_level):
            logger.log(python_level, "%s", _native.text(line or b""))
    except Exception:  # noqa: BLE001 - a broken handler must not break a printer call
        pass


# Kept for the life of the process: the library holds its address.
_callback = _native.LogCallback(_forward)


def _install(dll: Any) -> None:
    dll.tp7xx_set_log_callback(_callback, ctypes.c_void_p())


_native.on_load(_install)
