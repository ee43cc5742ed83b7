#include "route/direct_route.h"

#include "common/quoted_input.h"
#include "net/printer_address.h"

#include <algorithm>

namespace quor::native {

Route AddressRoute(const std::wstring& numericAddress, std::uint16_t port)
{
    std::wstring lockName = numericAddress;
    if (port != DefaultPrinterPort) {
        const bool ipv6 = numericAddress.find(L':') != std::wstring::npos;
        lockName =
            (ipv6 ? L"[" + numericAddress + L"]" : numericAddress) + L":" + std::to_wstring(port);
    }
    return {Route::Kind::Network, lcl::NetworkPrinterInfo(lockName), numericAddress, port};
}

Route HostRoute(const std::wstring& hostText)
{
    PrinterAddress address;
    std::wstring reason;
    if (!ParsePrinterAddress(hostText, address, reason)) {
        throw FailureError(ResultCode::InvalidArgument, Cause::InvalidAddress, reason);
    }
    const std::wstring resolved = ResolvePrinterHost(address.host);
    if (resolved.empty()) {
        throw FailureError(ResultCode::NotFound, Cause::HostNotResolved,
                           L"the host name " + common::QuotedInput(address.host) +
                               L" does not resolve to an address");
    }
    return AddressRoute(resolved, address.port);
}

Route DeviceRoute(const std::wstring& devicePath)
{
    std::wstring lockName = devicePath;
    std::replace(lockName.begin(), lockName.end(), L'\\', L'/');
    return UsbRouteTo(
        lcl::DeviceInfo(lcl::QUOR_VID_QUOR, lcl::QUOR_PID_TAGPRESS_720, devicePath, lockName));
}

} // namespace quor::native
