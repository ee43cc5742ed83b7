#pragma once
// One route from a print-queue name to its printer, for every surface that takes one: the host
// entry points, the C API's tp7xx_open_queue, the fleet engine and the tool. Each step that finds no way on raises
// FailureError with the reason (which queue, which port or device URI, what it lacks), so that
// an unknown queue, a printer that is not plugged in and a port the library cannot speak to are
// told apart everywhere; the host entry points then still hand over their empty result.
#include "lcl/device_info.h"
#include "lcl/discovery/spooler_info.h"
#include "net/printer_address.h"
#include "net/printer_port.h"
#include "route/failure.h"

#include <cstdint>
#include <string>

namespace quor::lcl {
class ISetupApi;
}

namespace quor::native {

struct Route {
    enum class Kind { Usb, Network };
    Kind kind;
    // Its printerName names the printer access lock.
    lcl::DeviceInfo printer;
    // The numeric address text and the port of a network printer.
    std::wstring address;
    std::uint16_t port = DefaultPrinterPort;
};

// Which way a queue is asked.
enum class RouteChoice {
    ByPort,      // the C API: see KindOfPort
    Usb,         // the host's status call without isNetworked: the connected USB printer
    Network,     // the host's status call with isNetworked: the address of the queue's port
    UsbPortOnly, // the configuration calls: the queue must be on a USB port
};

// The spooler's driver and port of a queue: UnknownQueue when it knows none of that name,
// QueueWithoutDriver or QueueWithoutPort when one is missing. An empty name is never sent to
// the spooler.
SpoolerInfo LookUpQueue(const std::wstring& queueName);
// The failure LookUpQueue raises for that answer; code Ok when the queue is usable.
Failure QueueProblem(const std::wstring& queueName, const SpoolerInfo& spooler);

// The first connected supported USB printer whose queue name is exactly this one: NoUsbPrinter
// (NetworkQueueOverUsb when the queue's port is not a USB one) when there is none. Errors of the
// enumeration pass unchanged.
lcl::DeviceInfo ConnectedPrinterOfQueue(const std::wstring& queueName, const SpoolerInfo& spooler,
                                        lcl::ISetupApi* setupApi);

// The address setting of the queue's port, before resolution: UsbQueueOverNetwork for a USB
// port that has none (a Standard TCP/IP port whose name holds "USB" has one), PortWithoutAddress or UnsupportedPort (another URI scheme or TCP port) when it has none,
// InvalidAddress for a number-and-dot text that is no IPv4 address.
PortAddressSetting PortAddressOfQueue(const std::wstring& queueName, const SpoolerInfo& spooler);
// Where a queue's port leads when the port alone decides: a port with an address setting (a
// Standard TCP/IP port, a socket:// URI) to the network, whatever its name; one without to its
// USB printer when it is a USB port, else to the network (whose route then says what it lacks).
// Whether a port is a USB one ("USB" in its name on Windows, a usb:// URI on Linux) decides
// alone for the configuration calls only.
Route::Kind KindOfPort(const SpoolerInfo& spooler);

// That setting resolved, as the host's status call resolves it (first IPv4, else first IPv6,
// loopback only when nothing else answers): HostNotResolved when the name service gives none.
std::wstring ResolvePortAddress(const std::wstring& queueName, const SpoolerInfo& spooler,
                                const PortAddressSetting& setting);

// The route of the queue's USB printer once it is found, and of its network printer once its
// port's address is resolved: for a caller that walks the route's steps itself.
Route UsbRouteTo(lcl::DeviceInfo printer);
Route NetworkRouteTo(const std::wstring& queueName, std::wstring address);

// The whole route, asked anew every time.
Route RouteQueue(const std::wstring& queueName, RouteChoice choice, lcl::ISetupApi* setupApi);
// The same with the spooler's answer already in hand.
Route RouteQueue(const std::wstring& queueName, const SpoolerInfo& spooler, RouteChoice choice,
                 lcl::ISetupApi* setupApi);

// What people call the service that keeps the queues here: "the spooler", "CUPS".
std::wstring SpoolerName();
// How a queue's port gets its printer's address on this system, for advice.
std::wstring PortAddressHint();

} // namespace quor::native
