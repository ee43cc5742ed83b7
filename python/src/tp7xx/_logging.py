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

import ctypes
import logging
from typing import Any

from . import _native

logger = logging.getLogger("tp7xx")
# A library leaves the output to the application: nothing is printed unless it configures logging.
logger.addHandler(logging.NullHandler())

# TP7XX_LOG_ERROR, TP7XX_LOG_WARNING, TP7XX_LOG_INFORMATION.
_LEVELS = {0: logging.DEBUG, 1: logging.WARNING, 2: logging.INFO}


def _forward(context: Any, level: int, line: bytes) -> None:
    # Nothing may escape into the library's thread; logging handles its own handler errors.
    try:
        python_level = _LEVELS.get(level, logging.WARNING)
        if logger.isEnabledFor(python_level):
            logger.log(python_level, "%s", _native.text(line or b""))
    except Exception:  # noqa: BLE001 - a broken handler must not break a printer call
        pass


# Kept for the life of the process: the library holds its address.
_callback = _native.LogCallback(_forward)


def _install(dll: Any) -> None:
    dll.tp7xx_set_log_callback(_callback, ctypes.c_void_p())


_native.on_load(_install)
