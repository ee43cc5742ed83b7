#pragma once
// The 14-byte header that announces one firmware block to the printer:
// 1B 52 <length byte> 01 00 F0 <value u32 LE> <block length u32 LE>.
// The length byte counts what follows the F0 byte (the two numbers and the block), which only
// fits into a byte for blocks of at most 247 bytes; longer blocks carry 0 there.
#include <array>
#include <cstddef>
#include <cstdint>

namespace quor::lcl {

constexpr std::size_t FirmwareBlockHeaderLength = 14;
constexpr std::uint64_t LargestCountedFirmwareBlock = 247;
// The header's length field has 32 bits; a longer block cannot be announced.
constexpr std::uint64_t LargestFirmwareBlock = 0xFFFFFFFF;

// Raises TPException for a block longer than LargestFirmwareBlock: cut to 32 bits, its length
// would announce a different block than the one that follows.
std::array<std::uint8_t, FirmwareBlockHeaderLength> BuildFirmwareBlockHeader(
    std::uint64_t blockLength, std::uint32_t value);

} // namespace quor::lcl
