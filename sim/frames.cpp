/*
 * Recognises commands from their leading bytes alone and keeps no state. Classify is asked again
 * as a frame grows by one byte, so its first answer other than Incomplete falls exactly on the
 * command's last byte. The length tests only set a minimum; cutting at the right place depends on
 * the caller adding single bytes.
 */
#include "sim/frames.h"

#include <algorithm>

namespace tp7xx::sim {
namespace {

// The network configuration write: six header bytes, then the 61-byte record.
constexpr std::size_t WriteConfigurationLength = 6 + 61;

std::uint32_t U32At(const std::uint8_t* bytes)
{
    // Least significant byte first: 00 01 00 00 gives 256. The casts keep the shift by 24 out of
    // signed int.
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

FrameKind ClassifySelect(const Bytes& frame)
{
    // The selectors reach up to byte 5, so an unknown 1B 57 sequence is turned down only at its
    // sixth byte.
    if (frame.size() < 6)
        return FrameKind::Incomplete;
    auto selectors = [&](std::uint8_t a, std::uint8_t b, std::uint8_t c) {
        return frame[2] == a && frame[3] == b && frame[4] == c && frame[5] == 'p';
    };
    if (selectors(0x04, 0x00, 0x00))
        return FrameKind::ReadConfiguration;
    if (selectors(0x04, 0x00, 0x01))
        return FrameKind::ReadPbb;
    if (selectors('A', 0x01, 0x00))
        return frame.size() < WriteConfigurationLength ? FrameKind::Incomplete
                                                       : FrameKind::WriteConfiguration;
    return FrameKind::NotACommand;
}

} // namespace

FrameKind Classify(const Bytes& frame)
{
    if (frame[0] != Esc)
        return FrameKind::NotACommand;
    if (frame.size() < 2)
        return FrameKind::Incomplete;
    auto need = [&](std::size_t length, FrameKind kind) {
        return frame.size() < length ? FrameKind::Incomplete : kind;
    };
    switch (frame[1]) {
    case 'A':
        return need(3, FrameKind::Status);
    case 'Q':
        return FrameKind::EndOfExchange;
    case 'V':
        return FrameKind::FirmwareVersion;
    case 'U':
        return FrameKind::NfcTag;
    case 'C':
        return need(3, FrameKind::Density);
    case 'R': {
        if (frame.size() < FirmwareHeaderLength)
            return FrameKind::Incomplete;
        // Byte 2, the length byte, may hold anything and is not tested.
        const bool shape = frame[3] == 0x01 && frame[4] == 0x00 && frame[5] == 0xF0;
        return shape ? FrameKind::FirmwareHeader : FrameKind::NotACommand;
    }
    case 'W':
        return ClassifySelect(frame);
    default:
        return FrameKind::NotACommand;
    }
}

FirmwareBlock ReadFirmwareHeader(const Bytes& frame)
{
    FirmwareBlock block;
    std::copy(frame.begin(), frame.begin() + FirmwareHeaderLength, block.header.begin());
    block.lengthByte = frame[2];
    block.value = U32At(&frame[6]);
    block.declaredLength = U32At(&frame[10]);
    return block;
}

// True for 64 and 128, false for 0 and 65.
bool IsFramedLength(std::size_t length) { return length != 0 && length % 64 == 0; }

} // namespace tp7xx::sim
