/*
 * Checks the block's length first, then lays down the fixed bytes and writes the two numbers
 * behind them, at offsets 6 and 10.
 */
#include "lcl/firmware_block.h"

#include "common/log_and_throw.h"
#include "lcl/tp_exception.h"

#include <string>

namespace quor::lcl {
namespace {

void PutLittleEndian(std::uint8_t* target, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        // Shifting puts the low byte first whatever the host's byte order: 0x12345678 becomes 78
        // 56 34 12.
        target[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

} // namespace

std::array<std::uint8_t, FirmwareBlockHeaderLength> BuildFirmwareBlockHeader(
    std::uint64_t blockLength, std::uint32_t value)
{
    if (blockLength > LargestFirmwareBlock) {
        common::LogAndThrow(TPException(L"a firmware block of " + std::to_wstring(blockLength) +
                                            L" bytes is longer than its header can announce (" +
                                            std::to_wstring(LargestFirmwareBlock) + L" bytes)",
                                        L"BuildFirmwareBlockHeader()"));
    }
    // The count covers the two 4-byte numbers and the block.
    const std::uint8_t lengthByte =
        blockLength <= LargestCountedFirmwareBlock ? static_cast<std::uint8_t>(blockLength + 8) : 0;
    // A block of 247 bytes gives 247 + 8 = 255, the largest byte value; one of 248 gives 0.
    std::array<std::uint8_t, FirmwareBlockHeaderLength> header{0x1B, 0x52, lengthByte,
                                                               0x01, 0x00, 0xF0};
    PutLittleEndian(header.data() + 6, value);
    // The cast loses nothing, because longer blocks have already raised the exception.
    PutLittleEndian(header.data() + 10, static_cast<std::uint32_t>(blockLength));
    return header;
}

} // namespace quor::lcl
