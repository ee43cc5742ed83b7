#pragma once
// A printer named directly, with no queue: a network printer by its host text, a USB print
// interface by its path. Its route, and with it the name of its printer access lock, is made here
// for every surface that takes one (the C API's tp7xx_open_host and tp7xx_open_device, the fleet
// engine, the tool's --host and --device), so that two programs that name one printer, in the same
// words or not ("X" and "X:9100"), take turns at it.
#include "route/queue_route.h"

#include <cstdint>
#include <string>

namespace quor::native {

// A network printer at a numeric address (what ResolvePrinterHost gives). Its lock is named after
// the address, with the port only where it is not 9100 ("[::1]:9101"): a printer is the same
// whether its port is written or left to the default, and two printers behind one address on
// different ports do not wait for each other.
Route AddressRoute(const std::wstring& numericAddress, std::uint16_t port);

// A host text ("NAME", "IPv4" or "[IPv6]", each with an optional ":PORT") parsed and resolved as
// a queue's port host is. Raises FailureError: InvalidAddress (InvalidArgument) for a text that is
// no printer address ("1.2.3" among them: nothing is resolved), HostNotResolved (NotFound) for a
// name the resolver does not know. May block in the resolver.
Route HostRoute(const std::wstring& hostText);

// A USB print interface by its path. Its lock is named after the path with every '\' as '/':
// Windows refuses a backslash in the lock's event name, and a device path is full of them.
Route DeviceRoute(const std::wstring& devicePath);

} // namespace quor::native
