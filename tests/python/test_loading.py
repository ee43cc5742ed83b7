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
