/*
 * Decodes fixed positions of a tag into display texts and a counter. The constructor masks each
 * code byte to its low bits and looks the result up in a table through Name, which also covers
 * codes past the table's end.
 */
#include "lcl/nfc_tag_data.h"

#include "lcl/string_converter.h"

#include <array>

namespace quor::lcl {
namespace {

// Every code the tables do not name reads "Undefined".
template <std::size_t N>
std::wstring Name(const std::array<const wchar_t*, N>& table, unsigned code)
{
    return code < N ? table[code] : L"Undefined";
}

const std::array<const wchar_t*, 1> Brands{L"QUOR"};
const std::array<const wchar_t*, 8> MediaTypes{
    L"Card", L"Clear", L"Durable", L"Paper", L"Permanent", L"Plastic", L"Removable", L"Time exp."};
const std::array<const wchar_t*, 3> MediaForms{L"Continuous", L"Die Cut", L"Card"};
const std::array<const wchar_t*, 6> LabelColors{L"Clear",  L"White", L"Pink",
                                                L"Yellow", L"Green", L"Blue"};
const std::array<const wchar_t*, 2> PrintColors{L"Black", L"Red/Black"};
const std::array<const wchar_t*, 2> CounterModes{L"Counting up from 0x0000",
                                                 L"Counting up from 0xffff"};

} // namespace

NfcTagData::NfcTagData(const std::vector<std::uint8_t>& tag)
{
    if (tag.size() != TagLength) {
        return;
    }
    TagText = BytesToText(tag.data() + 8, tag.data() + 19);
    // The mask ignores the higher bits: 0x09 gives 1, which is past the single brand and reads
    // "Undefined".
    Brand = Name(Brands, tag[20] & 0x07);
    MediaType = Name(MediaTypes, tag[22] & 0x0F);
    MediaForm = Name(MediaForms, tag[23] & 0x07);
    LabelColor = Name(LabelColors, tag[24] & 0x0F);
    PrintColor = Name(PrintColors, tag[25] & 0x07);
    CounterMode = Name(CounterModes, tag[55] & 0x07);
    // Low byte first: 0x34 in byte 50 and 0x12 in byte 51 give 0x1234, or 4660.
    Counter = static_cast<std::uint32_t>(tag[50]) | (static_cast<std::uint32_t>(tag[51]) << 8);
}

} // namespace quor::lcl
