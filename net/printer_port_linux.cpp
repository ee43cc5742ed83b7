#include "net/printer_port.h"

#include "common/quoted_input.h"
#include "common/unicode.h"
#include "net/printer_port_uri.h"

#include <arpa/inet.h>

namespace quor {
namespace {

bool IsNumericAddress(const std::wstring& host)
{
    const std::string text = common::WideToUtf8(host);
    unsigned char address[sizeof(in6_addr)];
    return inet_pton(AF_INET, text.c_str(), address) == 1 ||
           inet_pton(AF_INET6, text.c_str(), address) == 1;
}

} // namespace

PrinterPort::PrinterPort(const wchar_t* lpszPortName)
    : uriHost(lpszPortName != nullptr ? SocketPrinterHost(lpszPortName) : std::wstring())
{
}

std::int32_t PrinterPort::ReadValue(const wchar_t* valueName, wchar_t* output) const
{
    // A cut host name would name another host.
    if (output == nullptr || uriHost.empty() || uriHost.size() >= BufferLength) {
        return 0;
    }
    const bool wantsAddress = std::wstring(valueName) == L"IPAddress";
    if (wantsAddress != IsNumericAddress(uriHost)) {
        return 0;
    }
    return CopyValue(uriHost.c_str(), uriHost.size(), output);
}

PortAddressSetting ReadPortAddress(const std::wstring& portName)
{
    const SocketUriHost uri = ReadSocketUri(portName);
    PortAddressSetting setting;
    setting.problem = uri.problem;
    setting.unsupported = uri.unsupported;
    if (uri.host.size() >= PrinterPort::BufferLength) {
        setting.problem = L"the device URI " + common::QuotedInput(portName) +
                          L" has a host name too long to use";
        return setting;
    }
    setting.host = uri.host;
    setting.isHostName = !uri.host.empty() && !IsNumericAddress(uri.host);
    return setting;
}

} // namespace quor
