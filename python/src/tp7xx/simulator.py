"""The printer simulator ``tp7xx-sim`` run from Python: simulated printers for tests and demos.

:class:`SimulatedPrinter` starts one ``tp7xx-sim`` process on a loopback address nobody else
uses (port 9100, as a real printer has it), optionally with a USB stand-in (a pseudo-terminal on
Linux, a named pipe on Windows), with the print state, records and faults asked for, and stops
it again. :class:`SimulatedFleet` is many printers in one process, each on an address of its own
and with options of its own. The pytest plugin :mod:`tp7xx.testing` builds its fixtures on
them; scripts use them as context managers::

    with SimulatedPrinter(state="printing") as sim, tp7xx.open_host(sim.address) as printer:
        assert printer.status_info().print_state is tp7xx.PrintState.PRINTING
"""

import errno
import os
import random
import shutil
import signal
import socket
import subprocess
import sys
import threading
import time
from types import TracebackType
from dataclasses import dataclass
from typing import Any, Iterable, List, Mapping, Optional, Sequence, Tuple, Type, TypeVar, Union

from . import _native
from .printer import Printer, open_device, open_host
from .records import BatteryStatus, MediaStatus, PrintState, PrintStateDetail, TextEnum

#: The variable that names the simulator program.
SIMULATOR_VARIABLE = "TP7XX_SIM"
#: The protocol's TCP port.
PRINTER_PORT = 9100

PROGRAM_NAME = "tp7xx-sim.exe" if sys.platform == "win32" else "tp7xx-sim"
START_TIMEOUT_S = 10.0
STOP_TIMEOUT_S = 5.0
# Attempts at a free address; another process may take one between the probe and the bind.
ADDRESS_ATTEMPTS = 20

#: A printer that takes every command and never sends a reply byte.
SILENT = "never-answer"
#: Replies of the right length whose every byte is inverted.
GARBAGE = "garbage"
#: Replies cut to half their length, the connection left open.
SHORT = "short"
_FAULT_ALIASES = {"silent": SILENT}

#: The print states the simulator knows (status byte 0).
STATES = ("idle", "printing", "error", "cancel", "busy")


def slow(milliseconds: int) -> str:
    """A fault: each reply waits this long before it is sent."""
    return "slow=%d" % milliseconds


def close_after(reply_bytes: int) -> str:
    """A fault: the connection is closed after this many reply bytes."""
    return "close-after=%d" % reply_bytes


def drip(milliseconds: int) -> str:
    """A fault: reply bytes go out one at a time, this long apart (if the simulator offers it)."""
    return "drip=%d" % milliseconds


# On Windows the simulator gets a process group of its own, so that Ctrl+Break reaches it alone.
if sys.platform == "win32":
    _PROCESS_GROUP = subprocess.CREATE_NEW_PROCESS_GROUP
else:
    _PROCESS_GROUP = 0


def _interrupt(process: "subprocess.Popen[str]") -> None:
    """Asks the simulator to stop as Ctrl+C would, so it ends its exchanges and says how many."""
    if sys.platform == "win32":
        try:
            process.send_signal(signal.CTRL_BREAK_EVENT)
        except OSError:  # no console to send it through
            process.terminate()
    else:
        process.send_signal(signal.SIGINT)


class SimulatorError(RuntimeError):
    """The simulator could not be found, refused its options or did not start."""


def find_simulator(program: Optional[str] = None) -> str:
    """The simulator to run: program when given, else the file named by TP7XX_SIM, else
    tp7xx-sim on PATH, else tp7xx-sim beside the loaded library. Raises SimulatorError naming
    every place looked at."""
    looked: List[str] = []
    for explicit, how in ((program, "given"), (os.environ.get(SIMULATOR_VARIABLE),
                                               "named by " + SIMULATOR_VARIABLE)):
        if explicit:
            if os.path.isfile(explicit) and os.access(explicit, os.X_OK):
                return os.path.abspath(explicit)
            raise SimulatorError("the simulator %s (%s) is not an executable file" % (explicit, how))
    found = shutil.which(PROGRAM_NAME)
    if found:
        return found
    looked.append("%s on PATH" % PROGRAM_NAME)
    try:
        folder = os.path.dirname(_native.loaded_path(_native.library()))
    except OSError as error:
        looked.append("beside the library (not loaded: %s)" % error)
    else:
        beside = os.path.join(folder, PROGRAM_NAME)
        if os.path.isfile(beside) and os.access(beside, os.X_OK):
            return beside
        looked.append(beside)
    raise SimulatorError("tp7xx-sim not found; looked for %s. Install tp7xx-tools, or set %s"
                         % (", ".join(looked), SIMULATOR_VARIABLE))


def _probe(address: str, port: int) -> Optional[int]:
    """None when address:port can be bound now, else the errno."""
    probe = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    try:
        probe.bind((address, port))
    except OSError as error:
        return error.errno or errno.EADDRINUSE
    finally:
        probe.close()
    return None


# Above 127.127.255.255: the project's own tests keep to 127.16.0.0-127.127.255.255 (blocks of
# their own, tests/fakes/test_addresses.h) and its benchmarks to 127.0.0.0/15.
_FIRST_LOOPBACK = (127 << 24) | (128 << 16)
_LAST_LOOPBACK = (127 << 24) | (254 << 16) | (255 << 8) | 254


def _text_address(number: int) -> str:
    return socket.inet_ntoa(number.to_bytes(4, "big"))


def _random_loopback(chooser: random.Random, count: int = 1) -> int:
    return chooser.randint(_FIRST_LOOPBACK, _LAST_LOOPBACK - count + 1)


def _ephemeral_port(address: str) -> int:
    probe = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    try:
        probe.bind((address, 0))
        return int(probe.getsockname()[1])
    finally:
        probe.close()


def free_endpoint(chooser: Optional[random.Random] = None) -> Tuple[str, int]:
    """A loopback address whose port 9100 nobody holds; where the system gives loopback only
    127.0.0.1, that address with a free port of its own."""
    chooser = chooser or random.Random()
    for _ in range(ADDRESS_ATTEMPTS):
        address = _text_address(_random_loopback(chooser))
        failure = _probe(address, PRINTER_PORT)
        if failure is None:
            return address, PRINTER_PORT
        if failure == errno.EADDRNOTAVAIL:
            break
    return "127.0.0.1", _ephemeral_port("127.0.0.1")


def free_block(count: int, chooser: Optional[random.Random] = None) -> List[str]:
    """count consecutive loopback addresses whose port 9100 nobody holds. Raises SimulatorError
    where the system gives loopback only 127.0.0.1 (every printer of a fleet has port 9100)."""
    chooser = chooser or random.Random()
    for _ in range(ADDRESS_ATTEMPTS):
        first = _random_loopback(chooser, count)
        block = [_text_address(first + offset) for offset in range(count)]
        failures = [_probe(address, PRINTER_PORT) for address in block]
        if errno.EADDRNOTAVAIL in failures:
            break
        if not any(failures):
            return block
    raise SimulatorError("no %d free loopback addresses for a simulated fleet" % count)


#: A state as the simulator takes it: its name, or the records' own value for it.
StateOption = Union[str, PrintStateDetail, PrintState]
#: Media as the simulator takes it: the code of status byte 10, or the records' value for it.
MediaOption = Union[int, MediaStatus, str]
#: The battery as the simulator takes it: the code of status byte 30, or the records' value.
BatteryOption = Union[int, BatteryStatus, str]


def _state(value: StateOption) -> str:
    if isinstance(value, PrintState):
        # The coarse state names one of the simulator's only where it is one.
        if value is PrintState.NOT_READY:
            raise SimulatorError("state: PrintState.NOT_READY is several states; give one of "
                                 "%s (or a tp7xx.PrintStateDetail)" % ", ".join(STATES))
        return value.name.lower()
    if isinstance(value, str) and str(value) in STATES:
        return str(value)
    raise SimulatorError("state: %r is none of the simulator's states %s" %
                         (value, ", ".join(STATES)))


def _code(option: str, value: Any, table: Type[TextEnum], maximum: int) -> int:
    """A status field's code: a number as it is, a member of the record's enum (or its text) as
    its place in the field's table, which the enum lists in the record's order."""
    if isinstance(value, int) and not isinstance(value, bool):
        if not 0 <= value <= maximum:
            raise SimulatorError("%s: %d is out of range (0 to %d)" % (option, value, maximum))
        return int(value)
    # Another field's value is no value of this one, whatever its text.
    if isinstance(value, str) and (isinstance(value, table) or not isinstance(value, TextEnum)):
        codes = {str(member): code for code, member in enumerate(table)}
        if str(value) in codes:
            return codes[str(value)]
    raise SimulatorError("%s: %r is neither a code 0 to %d nor a tp7xx.%s" %
                         (option, value, maximum, table.__name__))


def _printer_options(state: Optional[StateOption] = None, media: Optional[MediaOption] = None,
                     battery: Optional[BatteryOption] = None, tag_text: Optional[str] = None,
                     firmware: Optional[str] = None, config_delay_ms: Optional[int] = None,
                     faults: Union[Iterable[str], str, None] = None) -> List[str]:
    """tp7xx-sim's printer options for the ones given; the records' own values (a
    tp7xx.MediaStatus, a tp7xx.PrintStateDetail, ...) become the codes the simulator takes."""
    options: List[str] = []
    for flag, value in (("--state", None if state is None else _state(state)),
                        ("--media", None if media is None else _code("media", media, MediaStatus,
                                                                      10)),
                        ("--battery", None if battery is None else _code("battery", battery,
                                                                          BatteryStatus, 7)),
                        ("--tag-text", tag_text), ("--firmware", firmware),
                        ("--config-delay", config_delay_ms)):
        if value is not None:
            options += [flag, str(value)]
    for fault in [faults] if isinstance(faults, str) else faults or ():
        options += ["--fault", _FAULT_ALIASES.get(fault, fault)]
    return options


_Process = TypeVar("_Process", bound="SimulatorProcess")


class SimulatorProcess:
    """One tp7xx-sim process: started on free addresses, its output drained and kept, stopped
    as Ctrl+C stops it. SimulatedPrinter and SimulatedFleet say what it serves."""

    def __init__(self, options: List[str], trace: bool, program: Optional[str]) -> None:
        self._options = options + (["--trace"] if trace else [])
        self._program = program
        self._process: Optional["subprocess.Popen[str]"] = None
        self._lines: List[str] = []
        self._errors: List[str] = []
        self._changed = threading.Condition()
        self._readers: List[threading.Thread] = []
        self.returncode: Optional[int] = None

    # -- what every simulator process offers

    @property
    def pid(self) -> int:
        """The simulator's process id."""
        self._require_running()
        assert self._process is not None
        return self._process.pid

    def output(self) -> List[str]:
        """The lines the simulator has printed so far (its announcements, the trace)."""
        with self._changed:
            return list(self._lines)

    def wait_for_output(self, text: str, timeout: float = START_TIMEOUT_S) -> str:
        """Waits until a line containing text has been printed and returns it; raises
        SimulatorError after timeout seconds or when the simulator ends first."""
        deadline = time.monotonic() + timeout
        with self._changed:
            while True:
                for line in self._lines:
                    if text in line:
                        return line
                left = deadline - time.monotonic()
                ended = self._process is None or self._process.poll() is not None
                if left <= 0 or (ended and not any(r.is_alive() for r in self._readers)):
                    raise SimulatorError("tp7xx-sim printed no line with %r; it printed: %s%s"
                                         % (text, self._lines, self._error_text()))
                self._changed.wait(min(left, 0.1))

    @property
    def exchange_count(self) -> Optional[int]:
        """How many exchanges the simulator served, known once it has stopped."""
        for line in reversed(self.output()):
            if line.startswith("stopped after "):
                return int(line.split()[2])
        return None

    def start(self: _Process) -> _Process:
        """Starts the simulator and waits until it listens. Raises SimulatorError with the
        simulator's own message when it refuses its options or cannot start."""
        if self._process is not None:
            raise SimulatorError("this simulator is already started")
        program = find_simulator(self._program)
        chooser = random.Random()
        for _ in range(ADDRESS_ATTEMPTS):
            fixed = self._choose_addresses(chooser)
            if self._launch(program):
                return self
            if fixed or "Address already in use" not in self._error_text():
                break
        raise SimulatorError("tp7xx-sim did not start (%s)%s"
                             % (" ".join(self._command(program)), self._error_text()))

    def stop(self) -> None:
        """Stops the simulator (as Ctrl+C does; killed after 5 s) and waits for it. Stopping
        twice does nothing."""
        process = self._process
        if process is None or self.returncode is not None:
            return
        if process.poll() is None:
            try:
                _interrupt(process)
                process.wait(timeout=STOP_TIMEOUT_S)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        for reader in self._readers:
            reader.join(timeout=STOP_TIMEOUT_S)
        self.returncode = process.returncode

    def __enter__(self: _Process) -> _Process:
        if self._process is None:
            self.start()
        return self

    def __exit__(self, kind: Optional[Type[BaseException]], value: Optional[BaseException],
                 traceback: Optional[TracebackType]) -> None:
        self.stop()

    # -- what each kind says

    def _choose_addresses(self, chooser: random.Random) -> bool:
        """Picks the addresses to serve on; True when they were given, not chosen."""
        raise NotImplementedError

    def _command(self, program: str) -> List[str]:
        raise NotImplementedError

    def _announced(self, lines: Sequence[str]) -> bool:
        """Whether the announcements so far are all there are; takes what they name."""
        raise NotImplementedError

    # -- inside

    def _launch(self, program: str) -> bool:
        self._lines, self._errors = [], []
        process = subprocess.Popen(self._command(program), stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                   encoding="utf-8", errors="replace",
                                   creationflags=_PROCESS_GROUP)
        self._process = process
        self.returncode = None
        assert process.stdout is not None and process.stderr is not None
        # Both streams are drained for the simulator's whole life: a full pipe would stop it.
        self._readers = [self._reader(process.stdout, self._lines),
                         self._reader(process.stderr, self._errors)]
        deadline = time.monotonic() + START_TIMEOUT_S
        with self._changed:
            while True:
                announced = [line[len("listening on "):] for line in self._lines
                             if line.startswith("listening on ")]
                if self._announced(announced):
                    return True
                if process.poll() is not None or time.monotonic() > deadline:
                    break
                self._changed.wait(0.05)
        self.stop()
        self._process = None
        self.returncode = None
        return False

    def _reader(self, stream: "Iterable[str]", into: List[str]) -> threading.Thread:
        def read() -> None:
            for line in stream:
                with self._changed:
                    into.append(line.rstrip("\r\n"))
                    self._changed.notify_all()
            with self._changed:
                self._changed.notify_all()

        thread = threading.Thread(target=read, name="tp7xx-sim output", daemon=True)
        thread.start()
        return thread

    def _error_text(self) -> str:
        with self._changed:
            errors = [line for line in self._errors if line.strip()]
        return (": " + " / ".join(errors)) if errors else ""

    def _require_running(self) -> None:
        if self._process is None:
            raise SimulatorError("this simulator is not started")


class SimulatedPrinter(SimulatorProcess):
    """One simulated printer in a ``tp7xx-sim`` process of its own.

    Arguments (all optional; as tp7xx-sim's options of the same names):
        state: the print state, one of :data:`STATES` ("idle"), or the records' own
            :class:`tp7xx.PrintStateDetail` (``PrintState.IDLE`` and ``PRINTING`` too).
        media: the media state, status byte 10: its code (0-10) or the records' own
            :class:`tp7xx.MediaStatus` (``MediaStatus.MEDIA_PRESENCE_LOW`` is code 7).
        battery: the battery state, status byte 30 bits 0-2: its code (0-7) or a
            :class:`tp7xx.BatteryStatus`.
        tag_text: the NFC tag's text (at most 11 bytes).
        firmware: the firmware version text (at most 16 bytes).
        config_delay_ms: delay before a written network configuration takes effect.
        faults: misbehaviour on purpose, each as tp7xx-sim's ``--fault`` takes it ("silent" or
            :data:`SILENT`, :data:`GARBAGE`, :data:`SHORT`, :func:`slow`, :func:`close_after`,
            :func:`drip`, "reset").
        usb: also serve a USB stand-in, whose path :attr:`device_path` gives for
            :func:`tp7xx.open_device`.
        trace: have the simulator print every frame it receives (see :meth:`output`).
        address: serve on this address instead of a free one found for it.
        program: the simulator program (see :func:`find_simulator`).
    """

    def __init__(self, *, state: Optional[StateOption] = None,
                 media: Optional[MediaOption] = None, battery: Optional[BatteryOption] = None,
                 tag_text: Optional[str] = None,
                 firmware: Optional[str] = None, config_delay_ms: Optional[int] = None,
                 faults: Union[Iterable[str], str] = (), usb: bool = False, trace: bool = False,
                 address: Optional[str] = None, program: Optional[str] = None) -> None:
        super().__init__(_printer_options(state, media, battery, tag_text, firmware,
                                          config_delay_ms, faults), trace, program)
        self._usb = usb
        self._fixed_address = address
        self._host = ""
        self._port = PRINTER_PORT
        self._device: Optional[str] = None

    @property
    def address(self) -> str:
        """The simulator's address as :func:`tp7xx.open_host` takes it ("127.x.y.z", with
        ":PORT" only where the port is not 9100)."""
        self._require_running()
        if self._port == PRINTER_PORT:
            return self._host
        return "%s:%d" % (self._host, self._port)

    @property
    def host(self) -> str:
        """The numeric address the simulator listens on."""
        self._require_running()
        return self._host

    @property
    def port(self) -> int:
        """The TCP port it listens on (9100)."""
        return self._port

    @property
    def device_path(self) -> str:
        """The USB stand-in's path for :func:`tp7xx.open_device` (started with usb=True)."""
        self._require_running()
        if self._device is None:
            raise SimulatorError("this simulated printer was started without usb=True")
        return self._device

    def open(self) -> Printer:
        """The printer by its network address."""
        return open_host(self.address)

    def open_usb(self) -> Printer:
        """The printer by its USB stand-in."""
        return open_device(self.device_path)

    def __repr__(self) -> str:
        where = "%s:%d" % (self._host, self._port) if self._host else "not started"
        return "<SimulatedPrinter %s%s>" % (where, " " + self._device if self._device else "")

    def _choose_addresses(self, chooser: random.Random) -> bool:
        if self._fixed_address:
            self._host, self._port = self._fixed_address, PRINTER_PORT
            return True
        self._host, self._port = free_endpoint(chooser)
        return False

    def _command(self, program: str) -> List[str]:
        command = [program, "--tcp", self._host]
        if self._port != PRINTER_PORT:
            command += ["--port", str(self._port)]
        if self._usb:
            if sys.platform == "win32":
                command += ["--pipe", "tp7xx-sim-%d-%d" % (os.getpid(), random.getrandbits(32))]
            else:
                command.append("--pty")
        return command + self._options

    def _announced(self, lines: Sequence[str]) -> bool:
        if len(lines) < (2 if self._usb else 1):
            return False
        self._device = None
        for where in lines:
            if where != "%s:%d" % (self._host, self._port):
                self._device = where
        return True


@dataclass(frozen=True)
class FleetPrinter:
    """One printer of a :class:`SimulatedFleet`."""

    #: The numeric address it listens on, port 9100; what :func:`tp7xx.open_host` takes.
    address: str

    def open(self) -> Printer:
        """The printer by its address."""
        return open_host(self.address)


class SimulatedFleet(SimulatorProcess):
    """Many simulated printers in one ``tp7xx-sim`` process, each on a loopback address of its
    own (consecutive ones nobody holds, port 9100), all served from one thread of it.

    printers is how many, all alike, or one mapping of options per printer (the options of
    :class:`SimulatedPrinter`: state, media, battery, tag_text, firmware, config_delay_ms,
    faults), on top of the options given here for every printer. A printer's own faults
    replace the common ones. trace and program as for SimulatedPrinter::

        with SimulatedFleet([{}, {"state": "printing"}, {"faults": ["silent"]}]) as fleet:
            idle, printing, silent = fleet.printers
    """

    def __init__(self, printers: Union[int, Sequence[Mapping[str, Any]]], *,
                 trace: bool = False, program: Optional[str] = None, **options: Any) -> None:
        own: List[Mapping[str, Any]] = ([{}] * printers if isinstance(printers, int)
                                        else list(printers))
        if not own:
            raise SimulatorError("a simulated fleet needs one printer at least")
        super().__init__(_printer_options(**options), trace, program)
        self._own = [_printer_options(**dict(each)) for each in own]
        self._addresses: List[str] = []

    @property
    def printers(self) -> List[FleetPrinter]:
        """The printers, in the order they were asked for."""
        self._require_running()
        return [FleetPrinter(address) for address in self._addresses]

    @property
    def addresses(self) -> List[str]:
        """Their addresses, for :func:`tp7xx.open_host` or :meth:`tp7xx.Fleet.add_host`."""
        self._require_running()
        return list(self._addresses)

    def __len__(self) -> int:
        return len(self._own)

    def __repr__(self) -> str:
        where = ("%s .. %s" % (self._addresses[0], self._addresses[-1]) if self._addresses
                 else "not started")
        return "<SimulatedFleet of %d printers %s>" % (len(self._own), where)

    def _choose_addresses(self, chooser: random.Random) -> bool:
        self._addresses = free_block(len(self._own), chooser)
        return False

    def _command(self, program: str) -> List[str]:
        first, last = self._addresses[0], self._addresses[-1]
        command = [program, "--tcp", first if first == last else "%s-%s" % (first, last)]
        command += self._options
        for address, options in zip(self._addresses, self._own):
            if options:
                command += ["--at", address] + options
        return command

    def _announced(self, lines: Sequence[str]) -> bool:
        return len(lines) >= 1
