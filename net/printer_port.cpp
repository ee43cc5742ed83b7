/*
 * Both lookups differ only in the value name they hand to ReadValue, which is built per platform
 * and may answer through CopyValue.
 */
#include "net/printer_port.h"

#include <cwchar>

namespace quor {

std::int32_t PrinterPort::GetIPAddress(wchar_t* lpszIPAddress) const
{
    return ReadValue(L"IPAddress", lpszIPAddress);
}

std::int32_t PrinterPort::GetHostName(wchar_t* lpszHostName) const
{
    return ReadValue(L"HostName", lpszHostName);
}

std::int32_t PrinterPort::CopyValue(const wchar_t* value, std::size_t length, wchar_t* output)
{
    std::wmemcpy(output, value, length);
    output[length] = L'\0';
    return static_cast<std::int32_t>(length);
}

} // namespace quor
