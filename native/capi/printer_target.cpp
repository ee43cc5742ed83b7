#include "native/capi/printer_target.h"

#include "native/capi/api_error.h"

#include <algorithm>
#include <vector>

namespace quor::capi {
namespace {

using lcl::DeviceInfo;

// The printer's port is part of its name only where it is not the usual one, so that the name
// is the same as for a queue's printer and for the tool's --host, and two printers behind one
// address on different ports do not wait for each other.
std::wstring LockNameOfAddress(const std::wstring& address, std::uint16_t port)
{
    if (port == DefaultPrinterPort) {
        return address;
    }
    const bool ipv6 = address.find(L':') != std::wstring::npos;
    return (ipv6 ? L"[" + address + L"]" : address) + L":" + std::to_wstring(port);
}

// Windows refuses a backslash in the lock's event name, and a device path is full of them.
std::wstring LockNameOfPath(std::wstring path)
{
    std::replace(path.begin(), path.end(), L'\\', L'/');
    return path;
}

} // namespace

PrinterTarget::PrinterTarget(std::wstring queueName, lcl::ISetupApi* setupApi)
    : queueName(std::move(queueName)), setupApi(setupApi),
      route(native::RouteQueue(this->queueName, native::RouteChoice::ByPort, setupApi))
{
}

PrinterTarget PrinterTarget::ForQueue(const std::wstring& queueName, lcl::ISetupApi* setupApi)
{
    return PrinterTarget(queueName, setupApi);
}

PrinterTarget PrinterTarget::ForHost(const std::wstring& addressText)
{
    PrinterAddress address;
    std::wstring reason;
    if (!ParsePrinterAddress(addressText, address, reason)) {
        throw native::FailureError(TP7XX_ERROR_INVALID_ARGUMENT, native::Cause::InvalidAddress,
                                   reason);
    }
    const std::wstring resolved = ResolvePrinterHost(address.host);
    if (resolved.empty()) {
        throw native::FailureError(TP7XX_ERROR_NOT_FOUND, native::Cause::HostNotResolved,
                                   L"the host name '" + address.host +
                                       L"' does not resolve to an address");
    }
    return PrinterTarget(Route{Route::Kind::Network,
                               lcl::NetworkPrinterInfo(LockNameOfAddress(resolved, address.port)),
                               resolved, address.port});
}

PrinterTarget PrinterTarget::ForDevice(const std::wstring& devicePath)
{
    return PrinterTarget(Route{Route::Kind::Usb,
                               DeviceInfo(lcl::QUOR_VID_QUOR, lcl::QUOR_PID_TAGPRESS_720,
                                          devicePath, LockNameOfPath(devicePath)),
                               std::wstring()});
}

Route PrinterTarget::Resolve() const
{
    return queueName.empty() ? route
                             : native::RouteQueue(queueName, native::RouteChoice::ByPort, setupApi);
}

} // namespace quor::capi
