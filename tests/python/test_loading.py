"""How the package finds the native library, run in fresh interpreters: the library is loaded
once per process, at the first call and never by the import."""

import os
import subprocess
import sys

import tp7xx


def run_python(code, **environment):
    env = dict(os.environ)
    env.pop("TP7XX_LIBRARY", None)
    env.update(environment)
    return subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, text=True,
                          timeout=60)


def test_the_soname_alone_is_enough(tmp_path):
    # A folder with only the runtime package's file, as libtp7xx1 installs it.
    (tmp_path / "libTP7xxCommunicationNative.so.1").symlink_to(tp7xx.library_path())
    done = run_python("import tp7xx; print(tp7xx.library_version()); print(tp7xx.library_path())",
                      LD_LIBRARY_PATH=str(tmp_path))
    assert done.returncode == 0, done.stderr
    version, path = done.stdout.split()
    assert version == tp7xx.library_version()
    assert path == os.path.realpath(tp7xx.library_path())


def test_a_library_that_cannot_be_loaded_is_named_with_the_fix():
    code = """
import tp7xx
try:
    tp7xx.decode_status(bytes(32))
except tp7xx.LibraryNotFound as error:
    assert isinstance(error, OSError) and isinstance(error, tp7xx.Error)
    print(error)
"""
    missing = "/nonexistent/libTP7xxCommunicationNative.so.1"
    done = run_python(code, TP7XX_LIBRARY=missing)
    assert done.returncode == 0, done.stderr
    assert missing in done.stdout and "TP7XX_LIBRARY" in done.stdout

    done = run_python(code, LD_LIBRARY_PATH="/nonexistent")
    if done.stdout:  # else the machine has libtp7xx1 installed, which is found
        assert "libTP7xxCommunicationNative.so.1" in done.stdout
        assert "libtp7xx1" in done.stdout


def test_help_describes_the_package():
    done = run_python("import tp7xx; help(tp7xx)", PAGER="cat", TP7XX_LIBRARY="/nonexistent")
    assert done.returncode == 0, done.stderr
    for text in ("open_queue", "simulated_printer", "class Busy", "status_info", "TP7XX_LIBRARY",
                 "class Fleet"):
        assert text in done.stdout


def test_a_status_by_address_imports_only_what_it_needs(simulated_printer):
    # The import is part of every short program's start: the records, the fleet, logging and
    # typing come with the calls that use them, not with a raw status.
    code = """
import sys
import tp7xx
with tp7xx.open_host(sys.argv[1]) as printer:
    assert len(printer.status()) == 32
heavy = ("tp7xx.records", "tp7xx.fleet", "tp7xx.simulator", "logging", "typing", "dataclasses",
         "enum", "contextlib", "threading")
print(" ".join(name for name in heavy if name in sys.modules))
print(tp7xx.StatusInfo.__module__, tp7xx.Fleet.__module__, tp7xx.BytesLike is not None)
"""
    done = subprocess.run([sys.executable, "-c", code, simulated_printer.address],
                          capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stderr
    loaded, names = done.stdout.splitlines()
    assert loaded == ""
    assert names == "tp7xx.records tp7xx.fleet True"


def test_every_exported_name_is_there():
    done = run_python("import tp7xx\n"
                      "from tp7xx import *\n"
                      "missing = [n for n in tp7xx.__all__ if n not in globals()]\n"
                      "assert not missing, missing\n"
                      "assert set(tp7xx.__all__) <= set(dir(tp7xx))\n"
                      "from tp7xx.printer import BytesLike, ProgressCallable\n"
                      "try:\n"
                      "    tp7xx.no_such_name\n"
                      "except AttributeError as error:\n"
                      "    print(error)\n",
                      TP7XX_LIBRARY="/nonexistent")
    assert done.returncode == 0, done.stderr
    assert "no_such_name" in done.stdout
