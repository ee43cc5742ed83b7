/*
 * Copies the library's decoded records field by field into C structures that start out zeroed.
 * Every text goes through CopyText, which converts it, cuts it to the array and pads it; numbers
 * are assigned directly, and the MAC address is also copied as raw bytes.
 */
#include "native/capi/c_records.h"

#include "common/unicode.h"

#include <cstring>

namespace quor::capi {
namespace {

// The bytes after the first of a UTF-8 character have the form 10xxxxxx: 0x82 masked with 0xC0
// gives 0x80, while the lead byte 0xE2 gives 0xC0.
bool IsContinuationByte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

} // namespace

void CopyText(const std::wstring& text, char (&target)[TP7XX_TEXT_SIZE])
{
    const std::string utf8 = common::WideToUtf8(text);
    std::size_t length = utf8.size();
    if (length >= TP7XX_TEXT_SIZE) {
        length = TP7XX_TEXT_SIZE - 1;
        // utf8[length] is the first byte left out; while it continues a character, that character
        // began before the cut and must go as a whole. With a size of 8 and a three-byte character
        // at bytes 5 to 7, length steps from 7 down to 5.
        while (length > 0 && IsContinuationByte(utf8[length])) {
            --length;
        }
    }
    std::memcpy(target, utf8.data(), length);
    // At least one byte is left here, the terminator; zeroing the whole rest keeps old contents of
    // the array from reaching the caller.
    std::memset(target + length, 0, TP7XX_TEXT_SIZE - length);
}

tp7xx_status_info ToC(const lcl::StatusInfo& status)
{
    tp7xx_status_info result{};
    result.printState = status.printState;
    CopyText(status.printStateText, result.printStateText);
    result.value1to4 = status.value1to4;
    result.value5to6 = status.value5to6;
    CopyText(status.cutterStatusText, result.cutterStatusText);
    CopyText(status.errorStatusText, result.errorStatusText);
    result.value9 = status.value9;
    CopyText(status.mediaStatusText, result.mediaStatusText);
    CopyText(status.text11to21, result.text11to21);
    result.value23to26 = status.value23to26;
    result.value27to28 = status.value27to28;
    CopyText(status.chargingAdapterText, result.chargingAdapterText);
    CopyText(status.chargingStatusText, result.chargingStatusText);
    CopyText(status.batteryStatusText, result.batteryStatusText);
    CopyText(status.batteryHealthText, result.batteryHealthText);
    result.value31 = status.value31;
    return result;
}

tp7xx_firmware_version ToC(const lcl::FirmwareVersion& version)
{
    tp7xx_firmware_version result{};
    CopyText(version.Text1, result.text1);
    CopyText(version.Text2, result.text2);
    CopyText(version.Text3, result.text3);
    CopyText(version.Text4, result.text4);
    return result;
}

tp7xx_pbb_configuration ToC(const lcl::PbbConfiguration& configuration)
{
    tp7xx_pbb_configuration result{};
    CopyText(configuration.Text1, result.text1);
    CopyText(configuration.Text2, result.text2);
    CopyText(configuration.MacAddressText, result.macAddressText);
    std::memcpy(result.macAddress, configuration.MacAddress.data(), TP7XX_MAC_ADDRESS_LENGTH);
    return result;
}

tp7xx_nfc_tag_data ToC(const lcl::NfcTagData& tag)
{
    tp7xx_nfc_tag_data result{};
    CopyText(tag.TagText, result.tagText);
    CopyText(tag.Brand, result.brand);
    CopyText(tag.MediaType, result.mediaType);
    CopyText(tag.MediaForm, result.mediaForm);
    CopyText(tag.LabelColor, result.labelColor);
    CopyText(tag.PrintColor, result.printColor);
    CopyText(tag.CounterMode, result.counterMode);
    result.counter = tag.Counter;
    return result;
}

} // namespace quor::capi
