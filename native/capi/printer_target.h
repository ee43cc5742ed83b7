#pragma once
// What a C handle names, and the route one operation takes to it. A handle for an address or a
// device path always takes the same route; a handle for a print queue asks the spooler again
// for every operation, the way the host calls do, because a printer may be plugged in or out,
// or its queue moved to another port, between two operations.
//
// A target never changes after it is made, so threads may share it.
#include "lcl/device_info.h"
#include "route/queue_route.h"
#include "net/printer_address.h"

#include <cstdint>
#include <string>

namespace quor::lcl {
class ISetupApi;
}

namespace quor::capi {

using native::Route;

class PrinterTarget {
public:
    // Raises the route's FailureError when the queue leads to no printer now (NOT_FOUND,
    // NOT_SUPPORTED for a port the library cannot speak to, ...). setupApi is what the USB
    // enumeration asks, null for the system's; it must outlive the target.
    static PrinterTarget ForQueue(const std::wstring& queueName, lcl::ISetupApi* setupApi);
    // The direct routes every surface takes (route/direct_route.h), their locks named alike.
    // Raises FailureError INVALID_ARGUMENT for a text that is no address ("1.2.3" among them:
    // nothing is resolved), NOT_FOUND for a host name that does not resolve.
    static PrinterTarget ForHost(const std::wstring& addressText);
    static PrinterTarget ForDevice(const std::wstring& devicePath);

    // The route for one operation. For a queue: raises the route's FailureError when there is
    // none now, and lets the enumeration's errors pass.
    Route Resolve() const;

private:
    explicit PrinterTarget(Route route) : route(std::move(route)) {}
    PrinterTarget(std::wstring queueName, lcl::ISetupApi* setupApi);

    std::wstring queueName; // empty: the route is fixed
    lcl::ISetupApi* setupApi = nullptr;
    Route route;
};

} // namespace quor::capi
