"""Fixtures of the Python package's own tests. The simulated printers come from the package's
plugin (tp7xx.testing); what only these tests need lives here: a CUPS scheduler of their own,
so that queues are real ones made with lpadmin, as an administrator makes them."""

import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
from typing import Dict, Iterator, List

import pytest

START_TIMEOUT_S = 10.0


def _program(name: str) -> str:
    for folder in ("/usr/sbin", "/usr/bin", "/sbin", "/bin"):
        path = os.path.join(folder, name)
        if os.access(path, os.X_OK):
            return path
    pytest.skip("%s is not installed (Debian package cups)" % name)
    raise AssertionError("unreachable")


def _plain_environment() -> Dict[str, str]:
    # The scheduler and its tools are the system's own programs: no sanitizer runtime in them.
    return {name: value for name, value in os.environ.items()
            if name not in ("LD_PRELOAD", "ASAN_OPTIONS")}


class PrivateCupsd:
    """cupsd with every folder in a temporary one, listening only on a socket there."""

    def __init__(self) -> None:
        self.folder = tempfile.mkdtemp(prefix="tp7xx-cupsd-")
        self.socket_path = os.path.join(self.folder, "cupsd.sock")
        for sub in ("root", "state", "cache", "spool", "tmp", "log"):
            os.mkdir(os.path.join(self.folder, sub))
        with open(os.path.join(self.folder, "root", "cupsd.conf"), "w") as conf:
            conf.write("Listen %s\nBrowsing No\nBrowseLocalProtocols none\nDefaultAuthType None\n"
                       "WebInterface No\nLogLevel warn\n"
                       "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                       "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n"
                       "</Policy>\n" % self.socket_path)
        with open(os.path.join(self.folder, "root", "cups-files.conf"), "w") as files:
            for key, sub in (("ServerRoot", "root"), ("StateDir", "state"),
                             ("CacheDir", "cache"), ("RequestRoot", "spool"), ("TempDir", "tmp"),
                             ("ErrorLog", "log/error_log"), ("AccessLog", "log/access_log"),
                             ("PageLog", "log/page_log")):
                files.write("%s %s\n" % (key, os.path.join(self.folder, sub)))
            files.write("SystemGroup root\n")
        self.process = subprocess.Popen(
            [_program("cupsd"), "-f", "-c", os.path.join(self.folder, "root", "cupsd.conf"),
             "-s", os.path.join(self.folder, "root", "cups-files.conf")],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            env=_plain_environment())
        self._wait_until_listening()

    def _wait_until_listening(self) -> None:
        deadline = time.monotonic() + START_TIMEOUT_S
        while True:
            probe = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            try:
                probe.connect(self.socket_path)
                return
            except OSError:
                pass
            finally:
                probe.close()
            if self.process.poll() is not None or time.monotonic() > deadline:
                self.stop()
                raise RuntimeError("cupsd did not come up: " + self._error_log())
            time.sleep(0.01)

    def _error_log(self) -> str:
        try:
            with open(os.path.join(self.folder, "log", "error_log")) as log:
                return log.read()
        except OSError:
            return "(no error log)"

    def lpadmin(self, *arguments: str) -> None:
        environment = _plain_environment()
        environment["CUPS_SERVER"] = self.socket_path
        done = subprocess.run([_program("lpadmin")] + list(arguments), env=environment,
                              capture_output=True, text=True, timeout=30)
        if done.returncode != 0:
            raise RuntimeError("lpadmin %s failed: %s" % (" ".join(arguments), done.stderr))

    def stop(self) -> None:
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        shutil.rmtree(self.folder, ignore_errors=True)


@pytest.fixture(scope="session")
def cups() -> Iterator[PrivateCupsd]:
    """The tests' own scheduler. libcups reads CUPS_SERVER once per thread, at its first use:
    tests that ask about queues take this fixture before their first question."""
    if not sys.platform.startswith("linux"):
        pytest.skip("print queues of the tests' own are made with CUPS (Linux)")
    scheduler = PrivateCupsd()
    previous = os.environ.get("CUPS_SERVER")
    os.environ["CUPS_SERVER"] = scheduler.socket_path
    try:
        yield scheduler
    finally:
        if previous is None:
            os.environ.pop("CUPS_SERVER", None)
        else:
            os.environ["CUPS_SERVER"] = previous
        scheduler.stop()


@pytest.fixture
def network_queue(cups: PrivateCupsd, simulated_printer_factory) -> Iterator[List[str]]:
    """A CUPS queue whose socket:// URI leads to a simulated printer: [queue name, address]."""
    printer = simulated_printer_factory()
    name = "TP-Net-%d" % os.getpid()
    cups.lpadmin("-p", name, "-E", "-v", "socket://" + printer.host, "-m", "raw")
    try:
        yield [name, printer.address]
    finally:
        cups.lpadmin("-x", name)
