#include "native/capi/printer_target.h"

#include "lcl/discovery/printers.h"
#include "native/capi/api_error.h"
#include "lcl/discovery/spooler_info.h"
#include "net/network_info.h"

#include <algorithm>
#include <vector>

namespace quor::capi {
namespace {

using lcl::DeviceInfo;

Route UsbRoute(const std::wstring& queueName, lcl::ISetupApi* setupApi)
{
    if (const auto printer = lcl::FindConnectedPrinter(queueName, setupApi)) {
        return {Route::Kind::Usb, *printer, std::wstring(), DefaultPrinterPort};
    }
    throw ApiError(TP7XX_ERROR_NOT_FOUND,
                   L"no connected USB printer serves the queue '" + queueName + L"'");
}

Route NetworkRoute(const std::wstring& queueName, const std::wstring& portName)
{
    NetworkInfo networkInfo;
    const std::wstring address = networkInfo.GetIPAddress(portName.c_str(), 1);
    if (address.empty()) {
        throw ApiError(TP7XX_ERROR_NOT_FOUND, L"the port '" + portName + L"' of the queue '" +
                                                  queueName + L"' has no TCP/IP address");
    }
    return {Route::Kind::Network, lcl::NetworkPrinterInfo(queueName), address, DefaultPrinterPort};
}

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

Route RouteQueue(const std::wstring& queueName, lcl::ISetupApi* setupApi)
{
    const native::SpoolerInfo spooler(queueName.c_str());
    if (spooler.driverName.empty() || spooler.portName.empty()) {
        throw ApiError(TP7XX_ERROR_NOT_FOUND,
                       L"the spooler knows no queue '" + queueName + L"' with a driver and a port");
    }
    if (spooler.IsUsbPort()) {
        return UsbRoute(queueName, setupApi);
    }
    return NetworkRoute(queueName, spooler.portName);
}

PrinterTarget::PrinterTarget(std::wstring queueName, lcl::ISetupApi* setupApi)
    : queueName(std::move(queueName)), setupApi(setupApi),
      route(RouteQueue(this->queueName, setupApi))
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
        throw ApiError(TP7XX_ERROR_INVALID_ARGUMENT, reason);
    }
    const std::wstring resolved = ResolvePrinterHost(address.host);
    if (resolved.empty()) {
        throw ApiError(TP7XX_ERROR_NOT_FOUND, L"the host '" + address.host + L"' does not resolve");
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
    return queueName.empty() ? route : RouteQueue(queueName, setupApi);
}

} // namespace quor::capi
