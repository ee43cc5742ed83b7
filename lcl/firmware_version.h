#pragma once
// The printer's firmware version information: four text fields cut from a 48-byte reply.
#include <cstdint>
#include <string>
#include <vector>

namespace quor::lcl {

class FirmwareVersion {
public:
    static constexpr std::size_t ReplyLength = 48;

    // Decodes a 48-byte reply (bytes 0-15, 16-31, 32-33, 34-47); any other length leaves the
    // four texts empty.
    explicit FirmwareVersion(const std::vector<std::uint8_t>& reply);

    std::wstring Text1;
    std::wstring Text2;
    std::wstring Text3;
    std::wstring Text4;
};

} // namespace quor::lcl
