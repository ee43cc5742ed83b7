#pragma once
// How a command finds the printer its target names (tools/shared/printer_target.h): the
// positional arguments split into the queue and the command's own, and the route to a USB or
// network printer.
#include "lcl/device_info.h"
#include "lcl/discovery/printers.h"
#include "route/queue_route.h"
#include "tools/shared/printer_target.h"

#include <string>
#include <vector>

namespace tp7xx::cli {

// Splits the positional arguments into the queue (first, unless a direct target is given) and
// the command's own arguments, named in `argumentNames` ("FILE", "N"). Raises UsageError for a
// missing or extra argument, for --host together with --device, for --host on a command that
// needs a USB printer, and for a --host text that is no address. With `variadicLast` the last
// name takes one or more arguments.
std::vector<std::string> TakeArguments(Target& target, const std::vector<std::string>& positionals,
                                       const std::vector<std::string>& argumentNames,
                                       bool hostAllowed, bool variadicLast = false);

// A direct target's route, as the C API and the fleet engine take it (route/direct_route.h): its
// lock named after the resolved address (with the port where it is not 9100) or after the path,
// so that `--host X`, `--host X:9100` and every other program naming the printer take turns.
// A --host text (checked by ParseHost) resolved as a queue's port host is: native::FailureError
// (HostNotResolved) when the name does not resolve.
quor::native::Route HostRouteOf(const std::string& hostText);
// A USB printer by its path.
quor::lcl::DeviceInfo DirectUsbPrinter(const std::string& devicePath);
// The enumeration of connected USB printers over setupApi, or the system's when it is null.
quor::lcl::Printers PrintersOver(quor::lcl::ISetupApi* setupApi);
// The first connected supported USB printer whose queue name is exactly `queue`, found the way
// the host's status call finds it (the spooler must know the queue); native::FailureError with
// the route's reason when there is none.
quor::lcl::DeviceInfo FindUsbPrinter(const std::string& queue, quor::lcl::ISetupApi* setupApi);
// The queue's USB printer or the --device printer.
quor::lcl::DeviceInfo UsbPrinterOf(const Target& target, quor::lcl::ISetupApi* setupApi);

} // namespace tp7xx::cli
