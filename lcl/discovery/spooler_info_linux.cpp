#include "lcl/discovery/spooler_info.h"

#include "lcl/discovery/printers_cups.h"
#include "net/printer_port_uri.h"

namespace quor::native {

void SpoolerInfo::QuerySpooler(const wchar_t* printerName)
{
    lcl::CupsScheduler scheduler;
    const auto queue = scheduler.FindQueue(printerName);
    if (!queue) {
        return;
    }
    driverName = queue->makeAndModel;
    portName = queue->deviceUri;
}

bool SpoolerInfo::IsUsbPort() const { return DeviceUriScheme(portName) == L"usb"; }

std::vector<std::wstring> ListPrintQueues()
{
    lcl::CupsScheduler scheduler;
    std::vector<std::wstring> names;
    if (const auto queues = scheduler.ListQueues()) {
        for (const lcl::CupsQueue& queue : *queues) {
            names.push_back(queue.name);
        }
    }
    return names;
}

} // namespace quor::native
