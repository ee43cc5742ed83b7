// The record decoders on arbitrary bytes: a printer (or a device pretending to be one) decides
// every byte of a reply. Each decoder gets the input as it is and cut or padded to its record's
// length, so that both the length check and the decoding itself are reached. Text conversion
// must be stable: converting its own output again changes nothing.
#include "common/unicode.h"
#include "lcl/firmware_version.h"
#include "lcl/nfc_tag_data.h"
#include "lcl/pbb_configuration.h"
#include "lcl/status_info.h"
#include "lcl/string_converter.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Sized(const std::uint8_t* data, std::size_t size, std::size_t length)
{
    Bytes bytes(data, data + (size < length ? size : length));
    bytes.resize(length, 0);
    return bytes;
}

void Require(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

void DecodeStatus(const Bytes& bytes)
{
    const quor::lcl::StatusInfo status(bytes);
    Require(status.printState >= quor::lcl::StatusInfo::Idle &&
            status.printState <= quor::lcl::StatusInfo::NotReady);
    Require(!status.printStateText.empty() && !status.mediaStatusText.empty());
}

void DecodeAll(const Bytes& bytes)
{
    DecodeStatus(bytes);
    const quor::lcl::NfcTagData tag(bytes);
    const quor::lcl::FirmwareVersion firmware(bytes);
    const quor::lcl::PbbConfiguration pbb(bytes);
    Require(pbb.MacAddressText.empty() || pbb.MacAddressText.size() == 17);
}

void TextIsStable(const std::uint8_t* data, std::size_t size)
{
    const std::wstring once = quor::common::Utf8ToWide(reinterpret_cast<const char*>(data), size);
    const std::string utf8 = quor::common::WideToUtf8(once);
    Require(quor::common::Utf8ToWide(utf8.data(), utf8.size()) == once);
    const std::wstring field = quor::lcl::BytesToText(data, data + size);
    Require(field.find(L'\0') == std::wstring::npos);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    DecodeAll(Bytes(data, data + size));
    DecodeAll(Sized(data, size, quor::lcl::StatusInfo::RecordLength));
    DecodeAll(Sized(data, size, quor::lcl::NfcTagData::TagLength));
    DecodeAll(Sized(data, size, quor::lcl::FirmwareVersion::ReplyLength));
    DecodeAll(Sized(data, size, quor::lcl::PbbConfiguration::BlockLength));
    TextIsStable(data, size);
    return 0;
}
