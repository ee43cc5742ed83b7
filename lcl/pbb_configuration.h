#pragma once
// The configuration block of the printer's PBB module: two texts and the module's own MAC
// address, also as "0A:1B:FF:00:C3:07" text.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace quor::lcl {

class PbbConfiguration {
public:
    static constexpr std::size_t BlockLength = 34;

    // Decodes a 34-byte block (texts from bytes 0-12 and 14-26, MAC from 28-33); any other
    // length leaves the texts empty and the MAC zero.
    explicit PbbConfiguration(const std::vector<std::uint8_t>& block);

    std::wstring Text1;
    std::wstring Text2;
    std::wstring MacAddressText;
    std::array<std::uint8_t, 6> MacAddress{};
};

} // namespace quor::lcl
