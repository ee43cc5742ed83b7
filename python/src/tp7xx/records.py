"""The printer's records as Python values: frozen dataclasses, enums for the enumerated fields.

The enums' values are the library's own texts (``str(BatteryHealth.GOOD) == "Good"``), their
names those texts in capitals with every other character an underscore. A text that a newer
library may bring and this package does not list still comes through, as a member outside the
listed ones that carries the text: nothing is lost and nothing raises.
"""

import enum
import re
from dataclasses import dataclass
from typing import Any, Optional


def _name_of(text: str) -> str:
    return re.sub(r"[^0-9A-Za-z]+", "_", text).strip("_").upper() or "EMPTY"


class TextEnum(str, enum.Enum):
    """An enumerated field of a record; the value is the library's text for it."""

    def __str__(self) -> str:
        return str(self.value)

    @classmethod
    def _missing_(cls, value: object) -> Optional["TextEnum"]:
        if not isinstance(value, str):
            return None
        member = str.__new__(cls, value)
        member._name_ = _name_of(value)
        member._value_ = value
        return member


class PrintState(enum.IntEnum):
    """The coarse print state the library decides by (``TP7XX_PRINT_STATE_*``)."""

    IDLE = 0
    PRINTING = 1
    #: error, cancel, busy, or a state not known
    NOT_READY = 2

    @classmethod
    def _missing_(cls, value: object) -> Optional["PrintState"]:
        # Every state that is neither idle nor printing is one the library will not send to.
        return cls.NOT_READY if isinstance(value, int) else None


class PrintStateDetail(TextEnum):
    """Status byte 0, bits 0-2: the print engine's own state."""

    IDLE = "idle"
    PRINTING = "printing"
    ERROR = "error"
    CANCEL = "cancel"
    BUSY = "busy"
    UNKNOWN = "unknown"


class CutterStatus(TextEnum):
    """Status byte 7, bits 0-2."""

    NO_CUTTER_PRESENT = "no cutter present"
    IDLE = "idle"
    CUTTING = "cutting"
    CLEANING = "cleaning"
    CUTTER_JAM = "cutter jam"
    UNKNOWN = "unknown"


class ErrorStatus(TextEnum):
    """Status byte 8, bits 0-2."""

    NO_ERROR = "no error"
    OVERHEATED = "overheated"
    UNKNOWN = "unknown"


class MediaStatus(TextEnum):
    """Status byte 10, bits 0-3."""

    UNKNOWN = "unknown"
    BAY_OPEN_MEDIA_PRESENCE_UNKNOWN = "bay open - media presence unknown"
    NO_MEDIA_PRESENCE = "no media presence"
    MEDIA_NOT_INSERTED_PROPERLY = "media not inserted properly"
    MEDIA_PRESENCE_MEDIA_STATUS_UNKNOWN = "media presence - media status unknown"
    MEDIA_PRESENCE_EMPTY = "media presence - empty"
    MEDIA_PRESENCE_CRITICAL_LOW = "media presence - critical low"
    MEDIA_PRESENCE_LOW = "media presence - low"
    MEDIA_PRESENCE_OK = "media presence - ok"
    MEDIA_PRESENCE_JAM = "media presence - jam"
    MEDIA_PRESENCE_COUNTERFEIT_MEDIA = "media presence - counterfeit media"


class ChargingAdapter(TextEnum):
    """Status byte 29, bits 0-3."""

    UNKNOWN = "unknown"
    CHARGING_ADAPTER_PRESENT = "charging adapter present"
    CHARGING_ADAPTER_NOT_PRESENT = "charging adapter not present"


class ChargingStatus(TextEnum):
    """Status byte 29, bits 4-7."""

    NOT_CHARGING = "not charging"
    CHARGING = "charging"
    TRICKLE_CHARGING = "trickle charging"
    CHARGING_ERROR = "charging error"
    UNKNOWN = "unknown"


class BatteryStatus(TextEnum):
    """Status byte 30, bits 0-2."""

    UNKNOWN = "unknown"
    NO_ERROR = "no error"
    LOW = "low"
    CRITICAL_LOW = "critical low"
    EMPTY = "empty"


class BatteryHealth(TextEnum):
    """Status byte 30, bits 4-7."""

    UNKNOWN = "unknown"
    GOOD = "Good"
    MID_LIFE = "mid-life"
    NEEDS_REPLACEMENT = "needs replacement"


class Brand(TextEnum):
    """NFC tag byte 20, bits 0-2."""

    QUOR = "QUOR"
    UNDEFINED = "Undefined"


class MediaType(TextEnum):
    """NFC tag byte 22, bits 0-3: the label material."""

    CARD = "Card"
    CLEAR = "Clear"
    DURABLE = "Durable"
    PAPER = "Paper"
    PERMANENT = "Permanent"
    PLASTIC = "Plastic"
    REMOVABLE = "Removable"
    TIME_EXP = "Time exp."
    UNDEFINED = "Undefined"


class MediaForm(TextEnum):
    """NFC tag byte 23, bits 0-2."""

    CONTINUOUS = "Continuous"
    DIE_CUT = "Die Cut"
    CARD = "Card"
    UNDEFINED = "Undefined"


class LabelColor(TextEnum):
    """NFC tag byte 24, bits 0-3: the colour of the label stock."""

    CLEAR = "Clear"
    WHITE = "White"
    PINK = "Pink"
    YELLOW = "Yellow"
    GREEN = "Green"
    BLUE = "Blue"
    UNDEFINED = "Undefined"


class PrintColor(TextEnum):
    """NFC tag byte 25, bits 0-2: the colour the labels print in."""

    BLACK = "Black"
    RED_BLACK = "Red/Black"
    UNDEFINED = "Undefined"


class CounterMode(TextEnum):
    """NFC tag byte 55, bits 0-2: how the tag's counter counts."""

    COUNTING_UP_FROM_0X0000 = "Counting up from 0x0000"
    COUNTING_UP_FROM_0XFFFF = "Counting up from 0xffff"
    UNDEFINED = "Undefined"


class ConfigurationResult(enum.IntEnum):
    """What a confirmed write of a network configuration came to."""

    #: Written, and a read-back agreed.
    CONFIRMED = 0
    #: Not written: the printer was still printing.
    NOT_WRITTEN = 1
    #: Written, but none of the 15 read-backs agreed.
    NOT_CONFIRMED = 2


def _text(field: bytes) -> str:
    return field.decode("utf-8", errors="replace")


@dataclass(frozen=True)
class StatusInfo:
    """The 32-byte status record decoded: every field, numbers as numbers, codes as enums.

    Only a record that can be the printer's is decoded: one of another length is an
    :class:`tp7xx.InvalidArgument`, one whose field holds a code no table lists, or whose text
    is not UTF-8, is :class:`tp7xx.NotAStatusRecord`. An ``UNKNOWN`` member is the printer's own
    "unknown" (media code 0, battery code 0, ...).
    """

    #: The coarse state the library decides readiness by.
    print_state: PrintState
    #: The print engine's state as the record has it.
    print_state_detail: PrintStateDetail
    #: Bytes 1-4, little-endian, not interpreted.
    value1to4: int
    #: Bytes 5-6, little-endian, not interpreted.
    value5to6: int
    cutter_status: CutterStatus
    error_status: ErrorStatus
    #: Byte 9, not interpreted.
    value9: int
    media_status: MediaStatus
    #: Bytes 11-21 as UTF-8 text, up to the first zero byte.
    text11to21: str
    #: Bytes 23-26, little-endian, not interpreted.
    value23to26: int
    #: Bytes 27-28, little-endian, not interpreted.
    value27to28: int
    charging_adapter: ChargingAdapter
    charging_status: ChargingStatus
    battery_status: BatteryStatus
    battery_health: BatteryHealth
    #: Byte 31, not interpreted.
    value31: int

    @property
    def is_idle(self) -> bool:
        """True when the printer would take a command that needs it idle."""
        return self.print_state is PrintState.IDLE

    @classmethod
    def _from_c(cls, s: Any) -> "StatusInfo":
        return cls(
            print_state=PrintState(s.printState),
            print_state_detail=PrintStateDetail(_text(s.printStateText)),
            value1to4=s.value1to4,
            value5to6=s.value5to6,
            cutter_status=CutterStatus(_text(s.cutterStatusText)),
            error_status=ErrorStatus(_text(s.errorStatusText)),
            value9=s.value9,
            media_status=MediaStatus(_text(s.mediaStatusText)),
            text11to21=_text(s.text11to21),
            value23to26=s.value23to26,
            value27to28=s.value27to28,
            charging_adapter=ChargingAdapter(_text(s.chargingAdapterText)),
            charging_status=ChargingStatus(_text(s.chargingStatusText)),
            battery_status=BatteryStatus(_text(s.batteryStatusText)),
            battery_health=BatteryHealth(_text(s.batteryHealthText)),
            value31=s.value31,
        )


@dataclass(frozen=True)
class FirmwareVersion:
    """The printer's firmware version information: four texts (reply bytes 0-15, 16-31, 32-33
    and 34-47)."""

    text1: str
    text2: str
    text3: str
    text4: str

    @classmethod
    def _from_c(cls, s: Any) -> "FirmwareVersion":
        return cls(_text(s.text1), _text(s.text2), _text(s.text3), _text(s.text4))


@dataclass(frozen=True)
class PbbConfiguration:
    """The configuration block of the printer's PBB module."""

    text1: str
    text2: str
    #: "0A:1B:FF:00:C3:07"
    mac_address_text: str
    #: The six bytes of the MAC address, in the printer's order.
    mac_address: bytes

    @classmethod
    def _from_c(cls, s: Any) -> "PbbConfiguration":
        return cls(_text(s.text1), _text(s.text2), _text(s.macAddressText), bytes(s.macAddress))


@dataclass(frozen=True)
class NfcTag:
    """The NFC tag of the loaded label roll."""

    tag_text: str
    brand: Brand
    media_type: MediaType
    media_form: MediaForm
    label_color: LabelColor
    print_color: PrintColor
    counter_mode: CounterMode
    #: The tag's 16-bit counter.
    counter: int

    @classmethod
    def _from_c(cls, s: Any) -> "NfcTag":
        return cls(
            tag_text=_text(s.tagText),
            brand=Brand(_text(s.brand)),
            media_type=MediaType(_text(s.mediaType)),
            media_form=MediaForm(_text(s.mediaForm)),
            label_color=LabelColor(_text(s.labelColor)),
            print_color=PrintColor(_text(s.printColor)),
            counter_mode=CounterMode(_text(s.counterMode)),
            counter=s.counter,
        )


@dataclass(frozen=True)
class ReadBack:
    """One read-back of a written network configuration, as the confirmation goes."""

    #: 1 to 15.
    attempt: int
    #: The 61-byte record read; empty when the printer was printing at that moment.
    record: bytes
    #: Whether it agrees with the record written.
    agrees: bool

from . import _publish  # noqa: E402 - the package binds its names from this module

_publish(__name__)
