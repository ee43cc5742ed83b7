#include "net/printer_port.h"

#include "common/wide_format.h"

#include <cwchar>

namespace quor {
namespace {

constexpr wchar_t PortKeyFormat[] =
    L"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP Port\\Ports\\%s";
constexpr std::size_t PortKeyPrefixLength = sizeof(PortKeyFormat) / sizeof(wchar_t) - 1 - 2;

} // namespace

PrinterPort::PrinterPort(const wchar_t* lpszPortName)
{
    if (lpszPortName == nullptr) {
        return;
    }
    // A cut path would name some other key; a path that does not fit answers nothing instead.
    if (PortKeyPrefixLength + std::wcslen(lpszPortName) >= BufferLength) {
        return;
    }
    keyPath = std::make_unique<wchar_t[]>(BufferLength);
    common::FormatWide(keyPath.get(), BufferLength, PortKeyFormat, lpszPortName);
}

std::int32_t PrinterPort::GetIPAddress(wchar_t* lpszIPAddress) const
{
    return ReadValue(L"IPAddress", lpszIPAddress);
}

std::int32_t PrinterPort::GetHostName(wchar_t* lpszHostName) const
{
    return ReadValue(L"HostName", lpszHostName);
}

} // namespace quor
