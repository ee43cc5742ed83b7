#pragma once
// Which printer a command talks to: a print queue (found the way the library finds it), or a
// direct target given on the command line when there is no queue: --host HOST[:PORT] for a
// network printer, --device PATH for a USB print interface (/dev/usb/lpN, a simulator's pty, or
// a \\.\pipe\NAME on Windows).
#include "lcl/device_info.h"
#include "lcl/discovery/printers.h"
#include "net/printer_address.h"
#include "route/queue_route.h"

#include <string>
#include <vector>

namespace tp7xx::cli {

struct Target {
    std::string queue;
    std::string host;
    std::string device;

    bool IsDirect() const { return !host.empty() || !device.empty(); }
    // The text people know the printer by, for messages: "queue 'X'", "host H", "device P".
    std::string Describe() const;
};

// Splits the positional arguments into the queue (first, unless a direct target is given) and
// the command's own arguments, named in `argumentNames` ("FILE", "N"). Raises UsageError for a
// missing or extra argument, for --host together with --device, for --host on a command that
// needs a USB printer, and for a --host text that is no address. With `variadicLast` the last
// name takes one or more arguments.
std::vector<std::string> TakeArguments(Target& target, const std::vector<std::string>& positionals,
                                       const std::vector<std::string>& argumentNames,
                                       bool hostAllowed, bool variadicLast = false);

// HOST, HOST:PORT, [IPv6] or [IPv6]:PORT; UsageError with the reason for anything else, for a
// text that is not UTF-8, and for a number-and-dot host that is not four decimal numbers 0-255
// ("1.2.3", "0x7f.0.0.1"): nothing is resolved or sent then.
quor::PrinterAddress ParseHost(const std::string& text);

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
