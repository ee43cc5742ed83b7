#include "lcl/discovery/printers.h"

#include <algorithm>
#include <vector>

namespace quor::lcl {
namespace {

// Built anew for every call: a printer may be plugged in or out between two.
std::vector<DeviceInfo> ConnectedPrinters(ISetupApi* setupApi)
{
    if (setupApi != nullptr) {
        Printers printers(*setupApi);
        return printers.GetConnectedPrinters();
    }
    Printers printers;
    return printers.GetConnectedPrinters();
}

} // namespace

std::optional<DeviceInfo> FindConnectedPrinter(const std::wstring& printerName, ISetupApi* setupApi)
{
    const std::vector<DeviceInfo> connected = ConnectedPrinters(setupApi);
    const auto match =
        std::find_if(connected.begin(), connected.end(),
                     [&](const DeviceInfo& printer) { return printer.printerName == printerName; });
    if (match == connected.end()) {
        return std::nullopt;
    }
    return *match;
}

} // namespace quor::lcl
