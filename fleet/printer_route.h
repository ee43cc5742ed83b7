#pragma once
// Where one poll of a fleet's printer goes: over USB to a device path, or over the network to
// an address and port, with the name its printer access lock has. Literal addresses and device
// paths have their route when they are added; a queue's route (the spooler's answer) and a host
// name (the resolver's) are looked up on the pool, since both may block.
#include "common/socket_layer.h"
#include "fleet/failure.h"
#include "fleet/fleet.h"
#include "lcl/device_info.h"

#include <cstdint>
#include <optional>
#include <string>

namespace quor::fleet {

struct PrinterRoute {
    enum class Kind { Usb, Network };
    Kind kind = Kind::Network;
    // Its printerName names the printer access lock.
    lcl::DeviceInfo printer{lcl::QUOR_VID_QUOR, lcl::QUOR_PID_TAGPRESS_720, {}, {}};
    // A network printer's numeric address and port, for messages, and as the system takes it.
    std::wstring address;
    std::uint16_t port = 0;
    common::sockets::SocketAddress socketAddress;
    common::sockets::AddressFamily family = common::sockets::AddressFamily::IPv4;
};

struct RouteLookup {
    std::optional<PrinterRoute> route;
    Failure failure; // when there is no route
};

// The route of a target that needs no lookup (a literal address, a device path); none for a
// queue or a host name. Raises InvalidTarget for a target that names no printer.
std::optional<PrinterRoute> FixedRoute(const TargetSpec& target);

// The route now, asking the spooler or the resolver; blocks. Never raises.
RouteLookup LookUpRoute(const TargetSpec& target) noexcept;

// "127.0.0.5:9100", "[::1]:9101": a network route's address as people write it.
std::string AddressText(const PrinterRoute& route);

} // namespace quor::fleet
