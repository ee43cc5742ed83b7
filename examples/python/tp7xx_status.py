#!/usr/bin/env python3
"""Asks a network printer for its status and prints it decoded, through the C API of the TP7xx
communication library, loaded with ctypes.

    tp7xx_status.py [--library PATH] ADDRESS

ADDRESS: NAME, IPv4 or [IPv6], optionally with :PORT. The library is PATH, or the file named by
the TP7XX_LIBRARY environment variable, or the system's libTP7xxCommunicationNative.so /
TP7xxCommunicationNative.dll. Exit status 0 when the printer answered, 1 when it did not (the
reason on standard error), 2 for wrong usage.
"""
import argparse
import ctypes
import os
import sys

TEXT_SIZE = 64  # TP7XX_TEXT_SIZE
OK = 0


def text():
    return ctypes.c_char * TEXT_SIZE


class StatusInfo(ctypes.Structure):
    """tp7xx_status_info, member for member."""

    _fields_ = [
        ("printState", ctypes.c_int32),
        ("printStateText", text()),
        ("value1to4", ctypes.c_uint32),
        ("value5to6", ctypes.c_uint32),
        ("cutterStatusText", text()),
        ("errorStatusText", text()),
        ("value9", ctypes.c_uint8),
        ("mediaStatusText", text()),
        ("text11to21", text()),
        ("value23to26", ctypes.c_uint32),
        ("value27to28", ctypes.c_uint32),
        ("chargingAdapterText", text()),
        ("chargingStatusText", text()),
        ("batteryStatusText", text()),
        ("batteryHealthText", text()),
        ("value31", ctypes.c_uint16),
    ]


def load(path):
    if path is None:
        path = os.environ.get("TP7XX_LIBRARY")
    if path is None:
        path = "TP7xxCommunicationNative.dll" if os.name == "nt" else "libTP7xxCommunicationNative.so"
    library = ctypes.CDLL(path)
    library.tp7xx_open_host.argtypes = [ctypes.c_char_p, ctypes.POINTER(ctypes.c_void_p)]
    library.tp7xx_read_status_info.argtypes = [ctypes.c_void_p, ctypes.POINTER(StatusInfo)]
    library.tp7xx_close.argtypes = [ctypes.c_void_p]
    library.tp7xx_last_error.restype = ctypes.c_char_p
    library.tp7xx_result_text.restype = ctypes.c_char_p
    library.tp7xx_result_text.argtypes = [ctypes.c_int]
    return library


def read_status(library, address):
    """The decoded status, or raises RuntimeError with the library's reason."""
    printer = ctypes.c_void_p()
    result = library.tp7xx_open_host(address.encode("utf-8"), ctypes.byref(printer))
    try:
        status = StatusInfo()
        if result == OK:
            result = library.tp7xx_read_status_info(printer, ctypes.byref(status))
        if result != OK:
            raise RuntimeError("%s: %s" % (library.tp7xx_result_text(result).decode(),
                                           library.tp7xx_last_error().decode("utf-8")))
        return status
    finally:
        library.tp7xx_close(printer)


def main():
    parser = argparse.ArgumentParser(description="Show a network printer's decoded status.")
    parser.add_argument("--library", help="path of the TP7xx native library")
    parser.add_argument("address", help="NAME, IPv4 or [IPv6], optionally with :PORT")
    arguments = parser.parse_args()
    library = load(arguments.library)
    try:
        status = read_status(library, arguments.address)
    except RuntimeError as error:
        print("tp7xx_status.py: %s" % error, file=sys.stderr)
        return 1
    rows = [
        ("print state:", status.printStateText),
        ("cutter:", status.cutterStatusText),
        ("error:", status.errorStatusText),
        ("media:", status.mediaStatusText),
        ("text (bytes 11-21):", status.text11to21),
        ("charging adapter:", status.chargingAdapterText),
        ("charging:", status.chargingStatusText),
        ("battery:", status.batteryStatusText),
        ("battery health:", status.batteryHealthText),
        ("value (bytes 1-4):", status.value1to4),
        ("value (bytes 5-6):", status.value5to6),
        ("value (byte 9):", status.value9),
        ("value (bytes 23-26):", status.value23to26),
        ("value (bytes 27-28):", status.value27to28),
        ("value (byte 31):", status.value31),
    ]
    for name, value in rows:
        if isinstance(value, bytes):
            value = value.decode("utf-8")
        print("%-20s %s" % (name, value))
    return 0


if __name__ == "__main__":
    sys.exit(main())
