/*
 * Splits a fixed-length block into two texts and a MAC address, which it also formats as text; a
 * block of the wrong length is left undecoded.
 */
#include "lcl/pbb_configuration.h"

#include "common/wide_format.h"
#include "lcl/string_converter.h"

#include <algorithm>

namespace quor::lcl {

PbbConfiguration::PbbConfiguration(const std::vector<std::uint8_t>& block)
{
    if (block.size() != BlockLength) {
        return;
    }
    const std::uint8_t* bytes = block.data();
    // Bytes 13 and 27 separate the fields and belong to none of them.
    Text1 = BytesToText(bytes, bytes + 13);
    Text2 = BytesToText(bytes + 14, bytes + 27);
    std::copy(bytes + 28, bytes + 34, MacAddress.begin());
    // Six pairs of digits, five colons and the terminating zero make 18.
    wchar_t text[18] = {};
    common::FormatWide(text, 18, L"%02X:%02X:%02X:%02X:%02X:%02X", MacAddress[0], MacAddress[1],
                       MacAddress[2], MacAddress[3], MacAddress[4], MacAddress[5]);
    MacAddressText = text;
}

} // namespace quor::lcl
