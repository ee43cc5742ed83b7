"""decode_status against records built byte by byte: every code of every enumerated field must
come out as the member listed for it, so the enums and the library's texts cannot drift."""

import pytest

import tp7xx
from tp7xx import (BatteryHealth, BatteryStatus, ChargingAdapter, ChargingStatus, CutterStatus,
                   ErrorStatus, MediaStatus, PrintState, PrintStateDetail)


def record(**bytes_at):
    data = bytearray(32)
    for name, value in bytes_at.items():
        position = int(name[1:])
        if isinstance(value, (bytes, bytearray)):
            data[position:position + len(value)] = value
        else:
            data[position] = value
    return bytes(data)


U = "UNKNOWN"
# (field, byte, shift, bits, members by code; None and codes past the list: no table lists them)
FIELDS = [
    ("print_state_detail", 0, 0, 3, ["IDLE", "PRINTING", "ERROR", "CANCEL", "BUSY"]),
    ("cutter_status", 7, 0, 3, ["NO_CUTTER_PRESENT", "IDLE", "CUTTING", "CLEANING", "CUTTER_JAM"]),
    ("error_status", 8, 0, 3, ["NO_ERROR", "OVERHEATED", U]),
    ("media_status", 10, 0, 4, [m.name for m in MediaStatus]),
    ("charging_adapter", 29, 0, 4, [U, "CHARGING_ADAPTER_PRESENT", None,
                                    "CHARGING_ADAPTER_NOT_PRESENT"]),
    ("charging_status", 29, 4, 4, ["NOT_CHARGING", "CHARGING", "TRICKLE_CHARGING",
                                   "CHARGING_ERROR"]),
    ("battery_status", 30, 0, 3, [U, "NO_ERROR", "LOW", "CRITICAL_LOW", "EMPTY"]),
    ("battery_health", 30, 4, 4, [U, "GOOD", "MID_LIFE", "NEEDS_REPLACEMENT"]),
]


@pytest.mark.parametrize("field, position, shift, bits, names", FIELDS,
                         ids=[f[0] for f in FIELDS])
def test_every_code_of_a_field(field, position, shift, bits, names):
    for code in range(1 << bits):
        data = record(**{"b%d" % position: code << shift})
        expected = names[code] if code < len(names) else None
        if expected is None:
            with pytest.raises(tp7xx.NotAStatusRecord, match="byte %d" % position):
                tp7xx.decode_status(data)
            continue
        value = getattr(tp7xx.decode_status(data), field)
        assert value.name == expected, "code %d" % code
        # A listed member, not one made up for a text this package does not know.
        assert value in list(type(value)), "code %d: %r" % (code, value)


@pytest.mark.parametrize("byte0, state, detail", [
    (0x00, PrintState.IDLE, PrintStateDetail.IDLE),
    (0x08, PrintState.IDLE, PrintStateDetail.IDLE),  # bits 3-7 are not the state's
    (0x01, PrintState.PRINTING, PrintStateDetail.PRINTING),
    (0x02, PrintState.NOT_READY, PrintStateDetail.ERROR),
    (0x03, PrintState.NOT_READY, PrintStateDetail.CANCEL),
    (0x04, PrintState.NOT_READY, PrintStateDetail.BUSY),
])
def test_print_state_coarse_and_detailed(byte0, state, detail):
    info = tp7xx.decode_status(record(b0=byte0))
    assert info.print_state is state
    assert info.print_state_detail is detail
    assert info.is_idle == (state is PrintState.IDLE)


def test_a_text_that_is_not_utf8_is_no_status_record():
    with pytest.raises(tp7xx.NotAStatusRecord) as raised:
        tp7xx.decode_status(record(b11=b"AB\xff\xfe"))
    assert raised.value.code == -12 and "tp7xx_decode_status" in raised.value.message


def test_numbers_are_little_endian_and_the_text_ends_at_its_first_zero_byte():
    info = tp7xx.decode_status(record(b1=b"\x01\x00\x00\x00", b5=b"\x34\x12", b9=7,
                                      b11=b"AB12\x00XYZ", b23=b"\x78\x56\x34\x12",
                                      b27=b"\xcd\xab", b31=0xFE))
    assert (info.value1to4, info.value5to6, info.value9) == (1, 0x1234, 7)
    assert (info.value23to26, info.value27to28, info.value31) == (0x12345678, 0xABCD, 0xFE)
    assert info.text11to21 == "AB12"
    assert tp7xx.decode_status(record(b11=b"ABCDEFGHIJK")).text11to21 == "ABCDEFGHIJK"


def test_an_all_zero_record():
    info = tp7xx.decode_status(bytes(32))
    assert info == tp7xx.StatusInfo(
        print_state=PrintState.IDLE, print_state_detail=PrintStateDetail.IDLE, value1to4=0,
        value5to6=0, cutter_status=CutterStatus.NO_CUTTER_PRESENT,
        error_status=ErrorStatus.NO_ERROR, value9=0, media_status=MediaStatus.UNKNOWN,
        text11to21="", value23to26=0, value27to28=0, charging_adapter=ChargingAdapter.UNKNOWN,
        charging_status=ChargingStatus.NOT_CHARGING, battery_status=BatteryStatus.UNKNOWN,
        battery_health=BatteryHealth.UNKNOWN, value31=0)


def test_records_are_frozen_and_enums_read_as_the_librarys_texts():
    info = tp7xx.decode_status(record(b30=0x24, b10=8))
    with pytest.raises(AttributeError):
        info.value9 = 1
    assert str(info.battery_health) == "mid-life" and info.battery_health == "mid-life"
    assert "%s" % info.media_status == "media presence - ok"


@pytest.mark.parametrize("data", [bytearray(32), memoryview(bytes(32))])
def test_any_bytes_like_record_is_decoded(data):
    assert tp7xx.decode_status(data).print_state is PrintState.IDLE


@pytest.mark.parametrize("length", [0, 31, 33])
def test_a_record_of_another_length_is_an_invalid_argument(length):
    with pytest.raises(tp7xx.InvalidArgument) as raised:
        tp7xx.decode_status(bytes(length))
    assert raised.value.code == -1
    assert "tp7xx_decode_status" in raised.value.message and "32" in raised.value.message
    assert isinstance(raised.value, ValueError)


def test_a_text_is_no_record():
    with pytest.raises(TypeError):
        tp7xx.decode_status("0" * 32)


def test_a_text_the_package_does_not_list_comes_through_as_it_is():
    # A newer library may bring a text of its own: it is kept, never raised over.
    value = CutterStatus("blade worn - replace")
    assert str(value) == "blade worn - replace"
    assert value.name == "BLADE_WORN_REPLACE"
    assert value not in list(CutterStatus)
    assert PrintState(7) is PrintState.NOT_READY
