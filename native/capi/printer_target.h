#pragma once
// What a C handle names, and the route one operation takes to it. A handle for an address or a
// device path always takes the same route; a handle for a print queue asks the spooler again
// for every operation, the way the host calls do, because a printer may be plugged in or out,
// or its queue moved to another port, between two operations.
//
// A target never changes after it is made, so threads may share it.
#include "lcl/device_info.h"
#include "net/printer_address.h"

#include <cstdint>
#include <string>

namespace quor::lcl {
class ISetupApi;
}

namespace quor::capi {

struct Route {
    enum class Kind { Usb, Network };
    Kind kind;
    // Its printerName names the printer access lock.
    lcl::DeviceInfo printer;
    // The numeric address text and the port of a network printer.
    std::wstring address;
    std::uint16_t port = DefaultPrinterPort;
};

class PrinterTarget {
public:
    // Raises ApiError NOT_FOUND when the queue leads to no printer now. setupApi is what the
    // USB enumeration asks, null for the system's; it must outlive the target.
    static PrinterTarget ForQueue(const std::wstring& queueName, lcl::ISetupApi* setupApi);
    // Raises ApiError INVALID_ARGUMENT for a text that is no address, NOT_FOUND for a host name
    // that does not resolve.
    static PrinterTarget ForHost(const std::wstring& addressText);
    static PrinterTarget ForDevice(const std::wstring& devicePath);

    // The route for one operation. For a queue: raises ApiError NOT_FOUND when there is none
    // now, and lets the enumeration's errors pass.
    Route Resolve() const;

private:
    explicit PrinterTarget(Route route) : route(std::move(route)) {}
    PrinterTarget(std::wstring queueName, lcl::ISetupApi* setupApi);

    std::wstring queueName; // empty: the route is fixed
    lcl::ISetupApi* setupApi = nullptr;
    Route route;
};

// The route of a print queue as the host calls take it: a USB port (on Windows a port name that
// holds "USB", case mattering; on Linux a usb:// device URI) leads to the first connected
// supported USB printer serving a queue of exactly this name; any other port to the address of
// the port's TCP/IP settings (a socket:// device URI on Linux).
Route RouteQueue(const std::wstring& queueName, lcl::ISetupApi* setupApi);

} // namespace quor::capi
