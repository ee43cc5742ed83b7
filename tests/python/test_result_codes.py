"""The result codes of tp7xx.h are copied by hand into the C# gateway (TP7xxErrorKind) and into
this package (one exception class per code): each copy must hold every code of the header, with
the header's number and a name that says the same, and no code the header does not have."""

import pathlib
import re

import tp7xx
from tp7xx import _native, errors

ROOT = pathlib.Path(__file__).resolve().parents[2]

# Where the C# name is not the header's name in other spelling.
CSHARP_NAMES = {"OK": "None", "IO": "InputOutput"}


def header_codes():
    text = (ROOT / "native" / "export" / "tp7xx.h").read_text()
    body = re.search(r"enum tp7xx_result \{(.*?)\};", text, re.S).group(1)
    body = re.sub(r"/\*.*?\*/", "", body, flags=re.S)
    codes = {name: int(value) for name, value in
             re.findall(r"TP7XX_(?:ERROR_)?([A-Z_]+)\s*=\s*(-?\d+)", body)}
    assert len(codes) == body.count("="), body
    return codes


def csharp_codes():
    text = (ROOT / "managed" / "TP7xxCommunicationGateway.cs").read_text()
    body = re.search(r"public enum TP7xxErrorKind\s*\{(.*?)\}", text, re.S).group(1)
    body = re.sub(r"///.*", "", body)
    return {name: int(value) for name, value in re.findall(r"(\w+)\s*=\s*(-?\d+)", body)}


def spelled(name):
    return name.replace("_", "").lower()


def test_the_header_has_the_codes_its_readers_rely_on():
    codes = header_codes()
    assert codes["OK"] == 0
    assert sorted(codes.values()) == list(range(min(codes.values()), 1))


def test_the_csharp_copy_matches_the_header():
    header = header_codes()
    csharp = csharp_codes()
    assert sorted(csharp.values()) == sorted(header.values())
    for name, value in header.items():
        expected = CSHARP_NAMES.get(name, name)
        assert spelled(expected) in {spelled(member) for member, number in csharp.items()
                                     if number == value}, (name, value, csharp)


def test_the_python_copy_matches_the_header():
    header = header_codes()
    assert _native.OK == header["OK"]
    classes = {cls.code: cls for cls in errors._BY_CODE.values()}
    assert sorted(classes) == sorted(value for value in header.values() if value != 0)
    for name, value in header.items():
        if value == 0:
            continue
        cls = errors.error_class(value)
        assert cls.code == value
        assert issubclass(cls, tp7xx.Error)
        assert spelled(name) in cls.__name__.lower(), (name, cls.__name__)
