#pragma once
// Where one poll of a fleet's printer goes: the library's route (native::Route: the USB device
// path, or the network address and port, and the printer its access lock is named after), taken
// as every other surface takes it (route/queue_route.h, route/direct_route.h), and for a network
// printer its address as the system takes it for the loop's non-blocking connect. Literal
// addresses and device paths have their route when they are added; a queue's route (the
// spooler's answer) and a host name (the resolver's) are looked up on the pool, since both may
// block.
#include "common/socket_layer.h"
#include "fleet/fleet.h"
#include "route/queue_route.h"

#include <optional>

namespace quor::fleet {

struct PrinterRoute : native::Route {
    explicit PrinterRoute(native::Route route) : native::Route(std::move(route)) {}

    // Its family is the one the socket is opened for.
    common::sockets::SocketAddress socketAddress;
};

struct RouteLookup {
    std::optional<PrinterRoute> route;
    native::Failure failure; // when there is no route: the route's own reason
};

// The route of a target that needs no lookup (a literal address, a device path); none for a
// queue or a host name. Raises InvalidTarget for a target that names no printer.
std::optional<PrinterRoute> FixedRoute(const Target& target);

// The route now, asking the spooler or the resolver; blocks. Never raises.
RouteLookup LookUpRoute(const Target& target) noexcept;

} // namespace quor::fleet
