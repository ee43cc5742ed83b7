"""The native library: finding it, loading it once, and the C API's declarations for ctypes.

Everything here mirrors ``tp7xx.h`` member for member; the rest of the package goes through
:func:`library` and never declares a C function of its own.
"""

# Annotations stay text and typing is imported by type checkers alone: the package's import is
# part of every short program's start.
from __future__ import annotations

import _thread
import ctypes
import os
import sys

TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import Any, Callable, List, Optional, Tuple

#: The variable that names the library file to load instead of the system's (tests, development).
LIBRARY_VARIABLE = "TP7XX_LIBRARY"
#: The runtime package's file: the SONAME, so that only ``libtp7xx1`` need be installed.
LINUX_LIBRARY = "libTP7xxCommunicationNative.so.1"
WINDOWS_LIBRARY = "TP7xxCommunicationNative.dll"

OK = 0
STATUS_LENGTH = 32
NETWORK_CONFIGURATION_LENGTH = 61
MAC_ADDRESS_LENGTH = 6
TEXT_SIZE = 64

_Text = ctypes.c_char * TEXT_SIZE


class StatusInfoStruct(ctypes.Structure):
    """``tp7xx_status_info``."""

    _fields_ = [
        ("printState", ctypes.c_int32),
        ("printStateText", _Text),
        ("value1to4", ctypes.c_uint32),
        ("value5to6", ctypes.c_uint32),
        ("cutterStatusText", _Text),
        ("errorStatusText", _Text),
        ("value9", ctypes.c_uint8),
        ("mediaStatusText", _Text),
        ("text11to21", _Text),
        ("value23to26", ctypes.c_uint32),
        ("value27to28", ctypes.c_uint32),
        ("chargingAdapterText", _Text),
        ("chargingStatusText", _Text),
        ("batteryStatusText", _Text),
        ("batteryHealthText", _Text),
        ("value31", ctypes.c_uint16),
    ]


class FirmwareVersionStruct(ctypes.Structure):
    """``tp7xx_firmware_version``."""

    _fields_ = [("text1", _Text), ("text2", _Text), ("text3", _Text), ("text4", _Text)]


class PbbConfigurationStruct(ctypes.Structure):
    """``tp7xx_pbb_configuration``."""

    _fields_ = [
        ("text1", _Text),
        ("text2", _Text),
        ("macAddressText", _Text),
        ("macAddress", ctypes.c_uint8 * MAC_ADDRESS_LENGTH),
    ]


class NfcTagDataStruct(ctypes.Structure):
    """``tp7xx_nfc_tag_data``."""

    _fields_ = [
        ("tagText", _Text),
        ("brand", _Text),
        ("mediaType", _Text),
        ("mediaForm", _Text),
        ("labelColor", _Text),
        ("printColor", _Text),
        ("counterMode", _Text),
        ("counter", ctypes.c_uint32),
    ]


class FleetResultStruct(ctypes.Structure):
    """``tp7xx_fleet_result``."""

    _fields_ = [
        ("printer", ctypes.c_uint64),
        ("result", ctypes.c_int),
        ("message", ctypes.c_char_p),
        ("record", ctypes.c_uint8 * STATUS_LENGTH),
        ("elapsedMs", ctypes.c_uint32),
    ]


PrinterHandle = ctypes.c_void_p
ProgressCallback = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_uint64, ctypes.c_uint64)
ReadBackCallback = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_int,
                                    ctypes.POINTER(ctypes.c_uint8), ctypes.c_size_t, ctypes.c_int)
LogCallback = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_int, ctypes.c_char_p)
FleetCallback = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.POINTER(FleetResultStruct))

_p = ctypes.POINTER
_int, _size, _u32, _void = ctypes.c_int, ctypes.c_size_t, ctypes.c_uint32, ctypes.c_void_p
_text = ctypes.c_char_p
_handle_out = _p(PrinterHandle)

# name: (result type, argument types). Blocks of data go in as c_char_p: bytes pass without a copy.
_FUNCTIONS = {
    "tp7xx_version": (_text, []),
    "tp7xx_last_error": (_text, []),
    "tp7xx_result_text": (_text, [_int]),
    "tp7xx_set_log_callback": (_int, [LogCallback, _void]),
    "tp7xx_open_queue": (_int, [_text, _handle_out]),
    "tp7xx_open_host": (_int, [_text, _handle_out]),
    "tp7xx_open_device": (_int, [_text, _handle_out]),
    "tp7xx_close": (_int, [PrinterHandle]),
    "tp7xx_read_status": (_int, [PrinterHandle, _p(ctypes.c_uint8), _size]),
    "tp7xx_read_status_info": (_int, [PrinterHandle, _p(StatusInfoStruct)]),
    "tp7xx_decode_status": (_int, [_text, _size, _p(StatusInfoStruct)]),
    "tp7xx_read_firmware_version": (_int, [PrinterHandle, _p(FirmwareVersionStruct)]),
    "tp7xx_read_pbb_configuration": (_int, [PrinterHandle, _p(PbbConfigurationStruct)]),
    "tp7xx_read_nfc_tag_data": (_int, [PrinterHandle, _p(NfcTagDataStruct)]),
    "tp7xx_set_print_density": (_int, [PrinterHandle, ctypes.c_uint]),
    "tp7xx_send_print_data": (_int, [PrinterHandle, _text, _size, ProgressCallback, _void]),
    "tp7xx_write_firmware_data": (_int, [PrinterHandle, _u32, _text, _size, _u32,
                                         ProgressCallback, _void]),
    "tp7xx_send_pbb_firmware": (_int, [PrinterHandle, _text, _size, _u32, ProgressCallback,
                                       _void]),
    "tp7xx_read_network_configuration": (_int, [PrinterHandle, _p(ctypes.c_uint8), _size]),
    "tp7xx_write_network_configuration": (_int, [PrinterHandle, _text, _size,
                                                 _p(ctypes.c_int32), ReadBackCallback, _void]),
}

# The fleet engine's functions, declared where the library has them (a library of the same
# major version from before them has not).
_FLEET_FUNCTIONS = {
    "tp7xx_fleet_create": (_int, [_size, _handle_out]),
    "tp7xx_fleet_add_queue": (_int, [PrinterHandle, _text, _p(ctypes.c_uint64)]),
    "tp7xx_fleet_add_host": (_int, [PrinterHandle, _text, _p(ctypes.c_uint64)]),
    "tp7xx_fleet_add_device": (_int, [PrinterHandle, _text, _p(ctypes.c_uint64)]),
    "tp7xx_fleet_poll": (_int, [PrinterHandle, _u32, FleetCallback, _void]),
    "tp7xx_fleet_destroy": (_int, [PrinterHandle]),
}


class LibraryNotLoaded(OSError):
    """The library could not be loaded; the package raises it as :class:`tp7xx.LibraryNotFound`."""


def _package_folder() -> str:
    return os.path.dirname(os.path.abspath(__file__))


def candidates() -> List[Tuple[str, str]]:
    """The files to try, in order, each with how it is looked up (for the message on failure)."""
    override = os.environ.get(LIBRARY_VARIABLE)
    if override:
        return [(override, "named by " + LIBRARY_VARIABLE)]
    if sys.platform == "win32":
        return [(os.path.join(_package_folder(), WINDOWS_LIBRARY), "beside the package"),
                (WINDOWS_LIBRARY, "the system's DLL search")]
    return [(LINUX_LIBRARY, "the system's library search (Debian package libtp7xx1)")]


def has_fleet(dll: Any) -> bool:
    """Whether the library has the fleet engine's functions."""
    return all(hasattr(dll, name) for name in _FLEET_FUNCTIONS)


def _declare(dll: ctypes.CDLL) -> None:
    for name, (result, arguments) in _FUNCTIONS.items():
        function = getattr(dll, name)
        function.restype = result
        function.argtypes = arguments
    if has_fleet(dll):
        for name, (result, arguments) in _FLEET_FUNCTIONS.items():
            function = getattr(dll, name)
            function.restype = result
            function.argtypes = arguments


def _load() -> ctypes.CDLL:
    failures = []
    for path, how in candidates():
        try:
            # CDLL, never PyDLL: every call releases the GIL while the library blocks.
            dll = ctypes.CDLL(path)
        except OSError as error:
            failures.append("%s (%s): %s" % (path, how, error))
            continue
        try:
            _declare(dll)
        except AttributeError as error:
            failures.append("%s (%s): not the TP7xx library's C API: %s" % (path, how, error))
            continue
        return dll
    hint = ("install libtp7xx1, or set %s to the library's path" % LIBRARY_VARIABLE
            if sys.platform != "win32" else
            "reinstall the package's Windows wheel, or set %s to the DLL's path"
            % LIBRARY_VARIABLE)
    raise LibraryNotLoaded("cannot load the TP7xx library; tried " + "; ".join(failures) +
                           ". To fix: " + hint)


_lock = _thread.allocate_lock()  # threading.Lock, without importing threading
_library: Optional[ctypes.CDLL] = None
_after_load: List[Callable[[ctypes.CDLL], None]] = []


def on_load(action: Callable[[ctypes.CDLL], None]) -> None:
    """Runs action with the library right after it is loaded, before any other call into it."""
    _after_load.append(action)


def library() -> Any:
    """The loaded library, loaded at the first call (thread-safe); raises LibraryNotLoaded."""
    global _library
    dll = _library
    if dll is not None:
        return dll
    with _lock:
        if _library is None:
            dll = _load()
            # Before any other thread can reach the library: the log callback may only be set
            # while no call is inside it.
            for action in _after_load:
                action(dll)
            _library = dll
        return _library


def text(value: bytes) -> str:
    """A text array or a returned string of the library: UTF-8, never failing on odd bytes."""
    return value.decode("utf-8", errors="replace")


class _DlInfo(ctypes.Structure):
    _fields_ = [("dli_fname", ctypes.c_char_p), ("dli_fbase", ctypes.c_void_p),
                ("dli_sname", ctypes.c_char_p), ("dli_saddr", ctypes.c_void_p)]


def loaded_path(dll: Any) -> str:
    """The file the library was loaded from, as the system resolved it."""
    address = ctypes.cast(dll.tp7xx_version, ctypes.c_void_p)
    if sys.platform == "win32":
        kernel32 = ctypes.WinDLL("kernel32", use_last_error=True)
        kernel32.GetModuleFileNameW.argtypes = [ctypes.c_void_p, ctypes.c_wchar_p, ctypes.c_uint32]
        buffer = ctypes.create_unicode_buffer(32768)
        if kernel32.GetModuleFileNameW(ctypes.c_void_p(dll._handle), buffer, len(buffer)):
            return str(buffer.value)
        return str(dll._name)
    for name in (None, "libdl.so.2"):
        try:
            dladdr = ctypes.CDLL(name).dladdr
        except (OSError, AttributeError):
            continue
        dladdr.argtypes = [ctypes.c_void_p, ctypes.POINTER(_DlInfo)]
        info = _DlInfo()
        if dladdr(address, ctypes.byref(info)) and info.dli_fname:
            return os.path.realpath(os.fsdecode(info.dli_fname))
    return str(dll._name)
