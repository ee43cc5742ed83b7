#pragma once
// The 14-byte header that announces one firmware block to the printer:
// 1B 52 <length byte> 01 00 F0 <value u32 LE> <block length u32 LE>.
// The length byte counts what follows the F0 byte (the two numbers and the block), which only
// fits into a byte for blocks of at most 247 bytes; longer blocks carry 0 there.
#include <array>
#include <cstdint>

namespace quor::lcl {

constexpr std::size_t FirmwareBlockHeaderLength = 14;
constexpr std::uint64_t LargestCountedFirmwareBlock = 247;

std::array<std::uint8_t, FirmwareBlockHeaderLength> BuildFirmwareBlockHeader(
    std::uint64_t blockLength, std::uint32_t value);

} // namespace quor::lcl
