/*
 * Turns a fleet target into a route the loop can connect to. FixedRoute settles device paths and
 * numeric hosts and returns none where a lookup is needed, which LookUpRoute then makes. Both pass
 * what they find through Completed, which fills in socketAddress for a network route. They differ
 * in how they fail: FixedRoute raises InvalidTarget, while LookUpRoute hands the reason back as a
 * Failure.
 */
#include "fleet/printer_route.h"

#include "common/exception.h"
#include "common/fault_text.h"
#include "common/quoted_input.h"
#include "common/unicode.h"
#include "net/printer_address.h"
#include "route/direct_route.h"

#include <new>

namespace quor::fleet {
namespace {

using common::WideToUtf8;

native::RouteChoice ChoiceOf(QueueRoute route)
{
    switch (route) {
    case QueueRoute::Usb:
        return native::RouteChoice::Usb;
    case QueueRoute::Network:
        return native::RouteChoice::Network;
    case QueueRoute::ByPort:
    default:
        return native::RouteChoice::ByPort;
    }
}

PrinterAddress ParsedHost(const std::wstring& text)
{
    PrinterAddress address;
    std::wstring reason;
    if (!ParsePrinterAddress(text, address, reason)) {
        throw InvalidTarget(WideToUtf8(L"the host " + common::QuotedInput(text) +
                                       L" is no printer address: " + reason));
    }
    return address;
}

// The route as the loop takes it. A network route's address is numeric, read as the transport
// reads it; one it would refuse is refused in the transport's words.
RouteLookup Completed(native::Route found)
{
    PrinterRoute route(std::move(found));
    // Only a network route is parsed; a USB route goes through with its socketAddress untouched.
    if (route.kind == native::Route::Kind::Network &&
        !common::sockets::ParseNumericAddress(route.address, route.port, route.socketAddress)) {
        const common::Fault fault{common::FaultStep::Connect, common::FaultKind::InvalidAddress};
        return {std::nullopt, native::FailureOf(fault, common::FaultText(fault) + L" " +
                                                           common::QuotedInput(route.address))};
    }
    return {std::move(route), {}};
}

native::Route LookUp(const Target& target)
{
    if (target.kind == TargetKind::Queue) {
        return native::RouteQueue(target.name, ChoiceOf(target.queueRoute), nullptr);
    }
    if (target.kind == TargetKind::Device) {
        return native::DeviceRoute(target.name);
    }
    return native::HostRoute(target.name);
}

} // namespace

std::optional<PrinterRoute> FixedRoute(const Target& target)
{
    if (target.name.empty()) {
        throw InvalidTarget("an empty name names no printer");
    }
    if (target.kind == TargetKind::Device) {
        return Completed(native::DeviceRoute(target.name)).route;
    }
    if (target.kind == TargetKind::Host) {
        // A host that is no printer address at all raises here, before any lookup.
        const PrinterAddress address = ParsedHost(target.name);
        common::sockets::SocketAddress numeric;
        // The parsed value only answers whether the host is numeric, as Completed parses it again
        // for the route. A well-formed name falls through to "none" and is left to LookUpRoute.
        if (common::sockets::ParseNumericAddress(address.host, address.port, numeric)) {
            return Completed(native::AddressRoute(address.host, address.port)).route;
        }
    }
    return std::nullopt;
}

RouteLookup LookUpRoute(const Target& target) noexcept
{
    // The function is noexcept, so an exception that got past these handlers would end the
    // process. std::bad_alloc derives from std::exception and has to be caught before it, or
    // running out of memory would be reported as Internal.
    try {
        return Completed(LookUp(target));
    } catch (const native::FailureError& error) {
        return {std::nullopt, error.Get()};
    } catch (const common::Exception& error) {
        return {std::nullopt, native::FailureOf(error)};
    } catch (const std::bad_alloc&) {
        return {std::nullopt, native::MakeFailure(native::ResultCode::OutOfMemory,
                                                  native::Cause::Internal, L"out of memory")};
    } catch (const std::exception& error) {
        return {std::nullopt,
                {native::ResultCode::Internal, native::Cause::Internal, error.what()}};
    }
}

} // namespace quor::fleet
