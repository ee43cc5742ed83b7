"""A library handle that threads share: a close never frees it under a call still running."""

from __future__ import annotations

import _thread

from . import errors

TYPE_CHECKING = False
if TYPE_CHECKING:
    from types import TracebackType
    from typing import Callable, Optional, Type, TypeVar

    _Owner = TypeVar("_Owner", bound="HandleOwner")


class _Use:
    """One call's use of a SharedHandle, entered already; leaving it ends the use. A class of its
    own rather than contextlib's decorator, which would import collections and functools into
    every program's start."""

    def __init__(self, handle: SharedHandle) -> None:
        self._handle = handle

    def __enter__(self) -> int:
        return self._handle._value

    def __exit__(self, *exception: object) -> None:
        self._handle._leave()


class SharedHandle:
    """Counts the calls using the handle; close() marks it closed (later calls are refused with
    InvalidArgument) and the last call to leave releases it, or close() itself when none runs."""

    def __init__(self, value: int, release: Callable[[int], None]) -> None:
        self._value = value
        self._release_function = release
        self._lock = _thread.allocate_lock()  # threading.Lock, without importing threading
        self._users = 0
        self._closed = False

    @property
    def closed(self) -> bool:
        return self._closed

    def use(self, where: str, what: str) -> _Use:
        """``with handle.use(where, what) as value:`` the handle's value for one call."""
        with self._lock:
            if self._closed:
                raise errors.invalid_argument("%s: the %s is closed" % (where, what))
            self._users += 1
        return _Use(self)

    def _leave(self) -> None:
        with self._lock:
            self._users -= 1
            release = self._closed and self._users == 0
        if release:
            self._release()

    def close(self) -> None:
        with self._lock:
            if self._closed:
                return
            self._closed = True
            release = self._users == 0
        if release:
            self._release()

    def _release(self) -> None:
        value, self._value = self._value, 0
        if value:
            self._release_function(value)


class HandleOwner:
    """What owns a SharedHandle: closed by close(), by the end of a with block, or when it is
    collected."""

    _handle: SharedHandle

    @property
    def closed(self) -> bool:
        """True after :meth:`close`."""
        return self._handle.closed

    def close(self) -> None:
        """Releases the handle, after calls still running on other threads have ended. Closing
        twice does nothing."""
        self._handle.close()

    def __enter__(self: _Owner) -> _Owner:
        return self

    def __exit__(self, kind: Optional[Type[BaseException]], value: Optional[BaseException],
                 traceback: Optional[TracebackType]) -> None:
        self.close()

    def __del__(self) -> None:
        try:
            self.close()
        except Exception:  # noqa: BLE001 - nothing to report to at collection time (or an
            pass  # object whose construction failed before it had a handle)
