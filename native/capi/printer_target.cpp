/*
 * Builds targets of two kinds, told apart by whether a queue name is kept, and hands out either
 * the stored route or one looked up afresh.
 */
#include "native/capi/printer_target.h"

#include "route/direct_route.h"

namespace quor::capi {

// The route reads this->queueName because the parameter is already moved from; the members must
// stay declared in this order.
PrinterTarget::PrinterTarget(std::wstring queueName, lcl::ISetupApi* setupApi)
    : queueName(std::move(queueName)), setupApi(setupApi),
      route(native::RouteQueue(this->queueName, native::RouteChoice::ByPort, setupApi))
{
}

PrinterTarget PrinterTarget::ForQueue(const std::wstring& queueName, lcl::ISetupApi* setupApi)
{
    return PrinterTarget(queueName, setupApi);
}

PrinterTarget PrinterTarget::ForHost(const std::wstring& addressText)
{
    return PrinterTarget(native::HostRoute(addressText));
}

PrinterTarget PrinterTarget::ForDevice(const std::wstring& devicePath)
{
    return PrinterTarget(native::DeviceRoute(devicePath));
}

Route PrinterTarget::Resolve() const
{
    return queueName.empty() ? route
                             : native::RouteQueue(queueName, native::RouteChoice::ByPort, setupApi);
}

} // namespace quor::capi
