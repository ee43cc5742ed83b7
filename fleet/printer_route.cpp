#include "fleet/printer_route.h"

#include "common/exception.h"
#include "common/unicode.h"
#include "lcl/discovery/printers.h"
#include "lcl/discovery/spooler_info.h"
#include "net/network_info.h"
#include "net/printer_address.h"

#include <algorithm>

namespace quor::fleet {
namespace {

using common::WideToUtf8;

bool IsIPv6Text(const std::wstring& address) { return address.find(L':') != std::wstring::npos; }

// A numeric address of either family, as the system takes it; false for a host name.
bool NumericAddress(const std::wstring& text, std::uint16_t port, PrinterRoute& route)
{
    if (text.empty() || text.size() >= 64 ||
        std::any_of(text.begin(), text.end(), [](wchar_t c) { return c <= L' ' || c > L'~'; })) {
        return false;
    }
    const std::string narrow(text.begin(), text.end());
    const auto family = IsIPv6Text(text) ? common::sockets::AddressFamily::IPv6
                                         : common::sockets::AddressFamily::IPv4;
    if (!common::sockets::MakeAddress(family, narrow.c_str(), port, route.socketAddress)) {
        return false;
    }
    route.family = family;
    route.address = text;
    route.port = port;
    return true;
}

// As the C API names a host's lock: the address, and the port only where it is not the usual
// one, so that a queue's printer and the same address given directly take turns.
std::wstring LockNameOfAddress(const std::wstring& address, std::uint16_t port)
{
    if (port == DefaultPrinterPort) {
        return address;
    }
    return (IsIPv6Text(address) ? L"[" + address + L"]" : address) + L":" + std::to_wstring(port);
}

PrinterRoute NetworkRoute(PrinterRoute route, const std::wstring& lockName)
{
    route.kind = PrinterRoute::Kind::Network;
    route.printer = lcl::NetworkPrinterInfo(lockName);
    return route;
}

PrinterAddress ParsedHost(const std::wstring& text)
{
    PrinterAddress address;
    std::wstring reason;
    if (!ParsePrinterAddress(text, address, reason)) {
        throw InvalidTarget("the host '" + WideToUtf8(text) +
                            "' is no printer address: " + WideToUtf8(reason));
    }
    return address;
}

RouteLookup Found(PrinterRoute route) { return {std::move(route), {}}; }

RouteLookup NotFound(const std::wstring& message)
{
    return {std::nullopt, {ResultCode::NotFound, WideToUtf8(message)}};
}

RouteLookup LookUpHost(const std::wstring& text)
{
    const PrinterAddress address = ParsedHost(text);
    const std::wstring resolved = ResolvePrinterHost(address.host);
    PrinterRoute route;
    if (resolved.empty() || !NumericAddress(resolved, address.port, route)) {
        return NotFound(L"the host '" + address.host + L"' does not resolve");
    }
    return Found(NetworkRoute(route, LockNameOfAddress(resolved, address.port)));
}

RouteLookup LookUpQueue(const std::wstring& queue, QueueRoute choice)
{
    const native::SpoolerInfo spooler(queue.c_str());
    if (spooler.driverName.empty() || spooler.portName.empty()) {
        return NotFound(L"the spooler knows no queue '" + queue + L"' with a driver and a port");
    }
    const bool usb = choice == QueueRoute::ByPort ? spooler.IsUsbPort() : choice == QueueRoute::Usb;
    if (usb) {
        if (const auto printer = lcl::FindConnectedPrinter(queue)) {
            PrinterRoute route;
            route.kind = PrinterRoute::Kind::Usb;
            route.printer = *printer;
            return Found(route);
        }
        return NotFound(L"no connected USB printer serves the queue '" + queue + L"'");
    }
    NetworkInfo networkInfo;
    const std::wstring address = networkInfo.GetIPAddress(spooler.portName.c_str(), 1);
    PrinterRoute route;
    if (address.empty() || !NumericAddress(address, DefaultPrinterPort, route)) {
        return NotFound(L"the port '" + spooler.portName + L"' of the queue '" + queue +
                        L"' has no TCP/IP address");
    }
    return Found(NetworkRoute(route, queue));
}

} // namespace

std::optional<PrinterRoute> FixedRoute(const TargetSpec& target)
{
    if (target.name.empty()) {
        throw InvalidTarget("an empty name names no printer");
    }
    if (target.kind == TargetKind::Device) {
        PrinterRoute route;
        route.kind = PrinterRoute::Kind::Usb;
        std::wstring lockName = target.name;
        // Windows refuses a backslash in the lock's event name, and a device path is full of them.
        std::replace(lockName.begin(), lockName.end(), L'\\', L'/');
        route.printer =
            lcl::DeviceInfo(lcl::QUOR_VID_QUOR, lcl::QUOR_PID_TAGPRESS_720, target.name, lockName);
        return route;
    }
    if (target.kind == TargetKind::Host) {
        const PrinterAddress address = ParsedHost(target.name);
        PrinterRoute route;
        if (NumericAddress(address.host, address.port, route)) {
            return NetworkRoute(route, LockNameOfAddress(address.host, address.port));
        }
    }
    return std::nullopt;
}

RouteLookup LookUpRoute(const TargetSpec& target) noexcept
{
    try {
        if (target.kind == TargetKind::Queue) {
            return LookUpQueue(target.name, target.queueRoute);
        }
        if (const auto route = FixedRoute(target)) {
            return Found(*route);
        }
        return LookUpHost(target.name);
    } catch (const common::Exception& error) {
        return {std::nullopt, FailureOf(error)};
    } catch (const std::exception& error) {
        return {std::nullopt, {ResultCode::Internal, error.what()}};
    }
}

std::string AddressText(const PrinterRoute& route)
{
    const std::string address = WideToUtf8(route.address);
    return (IsIPv6Text(route.address) ? "[" + address + "]" : address) + ":" +
           std::to_string(route.port);
}

} // namespace quor::fleet
