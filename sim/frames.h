#pragma once
// The printer's commands as they arrive, written from the byte layouts alone: which command a
// run of bytes starts, when it is complete, and what a firmware block's header says.
#include "sim/bytes.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace tp7xx::sim {

constexpr std::uint8_t Esc = 0x1B;
// A firmware block's header: 1B 52, the length byte, 01 00 F0, the value, the block's length.
constexpr std::size_t FirmwareHeaderLength = 14;
// Replies to the 1B 57 reads begin with the six bytes of the request.
constexpr std::size_t ReplyPrefixLength = 6;

enum class FrameKind {
    Incomplete,
    NotACommand,
    Status,
    EndOfExchange,
    ReadConfiguration,
    WriteConfiguration,
    ReadPbb,
    FirmwareVersion,
    NfcTag,
    Density,
    FirmwareHeader,
};

// Which command the bytes collected so far are, or that more are needed (Incomplete), or that
// they start none (NotACommand). `frame` is not empty.
FrameKind Classify(const Bytes& frame);

struct FirmwareBlock {
    std::array<std::uint8_t, FirmwareHeaderLength> header{}; // as received
    std::uint8_t lengthByte = 0;                             // header byte 2
    std::uint32_t value = 0;                                 // header bytes 6-9
    std::uint32_t declaredLength = 0;                        // header bytes 10-13
    Bytes data;                                              // the block, framing byte not included
};

// The block a complete FirmwareHeader frame announces, with no data yet.
FirmwareBlock ReadFirmwareHeader(const Bytes& frame);

// A block of this length is followed by the transport's framing byte (0x00).
bool IsFramedLength(std::size_t length);

} // namespace tp7xx::sim
