"""The type aliases of the calls' arguments: kept apart so that a call that needs none of them
does not import typing or the records for them."""

from typing import Callable, Union

from .records import ReadBack

#: Called after each piece of a block has been written: (bytes written so far, block length).
ProgressCallable = Callable[[int, int], None]
#: Called after each read-back of a written network configuration.
ReadBackCallable = Callable[[ReadBack], None]
#: A block of bytes: bytes, bytearray, memoryview or anything else with the buffer protocol.
BytesLike = Union[bytes, bytearray, memoryview]

__all__ = ["ProgressCallable", "ReadBackCallable", "BytesLike"]

from . import _publish  # noqa: E402 - the package binds its names from this module

_publish(__name__)
