// Names from outside that the library turns into something the system acts on: a print-queue
// name becomes the lock's name in messages and logs, a hardware ID from the device tree becomes
// a vendor and product ID. Checked: the lock's name is always one harmless path component of
// printable characters; an ID is read from at most four characters, and four hex digits behind
// the marker are read as they stand.
#include "lcl/lock/printer_access_synchronizer.h"
#include "lcl/discovery/printers_hardware_id.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void Require(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

std::wstring WideFrom(const std::uint8_t* data, std::size_t size)
{
    std::wstring text;
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        // Mostly the characters IDs and names are made of, now and then any value at all.
        const std::uint16_t unit = static_cast<std::uint16_t>(data[i] | data[i + 1] << 8);
        text.push_back(static_cast<wchar_t>(data[i + 1] == 0xFF ? unit : data[i]));
    }
    return text;
}

void LockNameIsOneComponent(const std::wstring& queueName)
{
    const std::string name = quor::lcl::PrinterAccessSynchronizer::LockName(queueName);
    Require(!name.empty() && name.size() <= 255);
    Require(name != "." && name != "..");
    Require(name.find('/') == std::string::npos && name.find('\0') == std::string::npos);
    for (const char c : name) {
        Require(c > ' ' && c < 0x7f);
    }
    Require(name.rfind("QUOR.Tp7xxSync.", 0) == 0);
}

// The conversion is the C library's (wcstol, base 16), so a sign before the digits is taken as
// one: "PID_-720" reads as -0x720. The system never writes one there.
void IdsFitFourCharacters(const std::wstring& hardwareId)
{
    std::int32_t vid = -1;
    std::int32_t pid = -1;
    quor::lcl::ExtractVidAndPidFromHardwareId(hardwareId, vid, pid);
    Require(vid >= -0xFFF && vid <= 0xFFFF && pid >= -0xFFF && pid <= 0xFFFF);
}

void PlainIdsReadAsTheyStand(const std::wstring& digits)
{
    std::int32_t vid = -1;
    std::int32_t pid = -1;
    quor::lcl::ExtractVidAndPidFromHardwareId(L"USB\\VID_" + digits + L"&PID_" + digits, vid, pid);
    Require(vid == pid && vid >= 0 && vid <= 0xFFFF);
}

std::wstring HexDigits(const std::uint8_t* data, std::size_t size)
{
    static const wchar_t hex[] = L"0123456789abcdefABCDEF";
    std::wstring digits;
    for (std::size_t i = 0; i < size && i < 4; ++i) {
        digits.push_back(hex[data[i] % 22]);
    }
    return digits.empty() ? L"0" : digits;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::wstring text = WideFrom(data, size);
    LockNameIsOneComponent(text);
    IdsFitFourCharacters(text);
    PlainIdsReadAsTheyStand(HexDigits(data, size));
    return 0;
}
