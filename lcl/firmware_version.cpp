/*
 * Cuts a reply of exactly the expected length into four texts at fixed offsets.
 */
#include "lcl/firmware_version.h"

#include "lcl/string_converter.h"

namespace quor::lcl {

FirmwareVersion::FirmwareVersion(const std::vector<std::uint8_t>& reply)
{
    // Keeps the offsets below in bounds: 16 + 16 + 2 + 14 = 48.
    if (reply.size() != ReplyLength) {
        return;
    }
    const std::uint8_t* bytes = reply.data();
    Text1 = BytesToText(bytes, bytes + 16);
    Text2 = BytesToText(bytes + 16, bytes + 32);
    Text3 = BytesToText(bytes + 32, bytes + 34);
    Text4 = BytesToText(bytes + 34, bytes + 48);
}

} // namespace quor::lcl
