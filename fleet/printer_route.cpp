/*
 * Turns a target into a route the loop can connect to. FixedRoute settles device paths and literal
 * addresses without blocking and raises for a target it refuses; an empty result tells the caller
 * that LookUpRoute is needed. LookUpRoute may block, and hands its errors back as a failure
 * instead of raising them. Both pass their route through Completed, which fills in the socket
 * address of a network route.
 */
#include "fleet/printer_route.h"

#include "common/exception.h"
#include "common/unicode.h"
#include "net/printer_address.h"
#include "route/direct_route.h"

#include <algorithm>
#include <new>

namespace quor::fleet {
namespace {

using common::WideToUtf8;

// A numeric address of either family, as the system takes it; false for a host name.
bool SocketAddressOf(const std::wstring& text, std::uint16_t port,
                     common::sockets::SocketAddress& address,
                     common::sockets::AddressFamily& addressFamily)
{
    // Only printable ASCII without spaces goes on, so narrowing each character to a char below
    // loses nothing.
    if (text.empty() || text.size() >= 64 ||
        std::any_of(text.begin(), text.end(), [](wchar_t c) { return c <= L' ' || c > L'~'; })) {
        return false;
    }
    const std::string narrow(text.begin(), text.end());
    // An IPv6 literal always contains a colon and a dotted IPv4 one never does, so the colon alone
    // decides the family.
    const auto family = text.find(L':') != std::wstring::npos
                            ? common::sockets::AddressFamily::IPv6
                            : common::sockets::AddressFamily::IPv4;
    if (!common::sockets::MakeAddress(family, narrow.c_str(), port, address)) {
        return false;
    }
    addressFamily = family;
    return true;
}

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

// Splits the text into host and port, and raises InvalidTarget with the parser's reason when it
// cannot.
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

// The route as the loop takes it. A network route's address is numeric; one the system does not
// take is refused as the transport refuses it.
RouteLookup Completed(native::Route found)
{
    PrinterRoute route(std::move(found));
    // Other kinds of route pass with the socket address left as constructed, so it may be read
    // only for a network route.
    if (route.kind == native::Route::Kind::Network &&
        !SocketAddressOf(route.address, route.port, route.socketAddress, route.family)) {
        return {std::nullopt,
                native::ConnectionFailure(L"invalid printer address '" + route.address + L"'")};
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
    // Refused before the kind is looked at, so an empty queue name raises here too instead of
    // going on to a lookup.
    if (target.name.empty()) {
        throw InvalidTarget("an empty name names no printer");
    }
    if (target.kind == TargetKind::Device) {
        return Completed(native::DeviceRoute(target.name)).route;
    }
    if (target.kind == TargetKind::Host) {
        // A malformed host raises here, while a well-formed host name falls through to the empty
        // result.
        const PrinterAddress address = ParsedHost(target.name);
        common::sockets::SocketAddress numeric;
        common::sockets::AddressFamily family{};
        // Serves only as the test for a literal address; Completed converts it again into the
        // route's own fields.
        if (SocketAddressOf(address.host, address.port, numeric, family)) {
            return Completed(native::AddressRoute(address.host, address.port)).route;
        }
    }
    return std::nullopt;
}

RouteLookup LookUpRoute(const Target& target) noexcept
{
    try {
        return Completed(LookUp(target));
    } catch (const native::FailureError& error) {
        return {std::nullopt, error.Get()};
    } catch (const common::Exception& error) {
        // Translated by FailureOf, so the reason reads as it would for a single call.
        return {std::nullopt, native::FailureOf(error)};
    } catch (const std::bad_alloc&) {
        // Caught ahead of std::exception, its base class, which would otherwise report it as
        // Internal rather than OutOfMemory.
        return {std::nullopt, native::MakeFailure(native::ResultCode::OutOfMemory,
                                                  native::Cause::Internal, L"out of memory")};
    } catch (const std::exception& error) {
        return {std::nullopt,
                {native::ResultCode::Internal, native::Cause::Internal, error.what()}};
    }
}

} // namespace quor::fleet
