#include "lcl/discovery/printers.h"

#include "common/log.h"
#include "lcl/discovery/printers_cups.h"
#include "lcl/discovery/printers_udev.h"
#include "lcl/discovery/printers_usb_queues.h"

#include <optional>

namespace quor::lcl {
namespace {

// The queues as one table, or why there is none.
struct QueueLookup {
    std::optional<UsbQueueTable> table;
    std::wstring failure;
};

QueueLookup ListUsbQueues()
{
    CupsScheduler scheduler;
    const auto queues = scheduler.ListQueues();
    if (!queues) {
        return {std::nullopt, scheduler.ErrorText()};
    }
    return {UsbQueueTable(*queues), std::wstring()};
}

// The name a supported printer is listed under; none (with a warning) when the queues are not
// known, the fixed name (with an information line) when no queue serves it.
std::optional<std::wstring> ListedName(const UsbPrinterNode& printer, const QueueLookup& queues)
{
    const wchar_t* const path = printer.devicePath.c_str();
    if (!queues.table) {
        common::Log::LogWarning(L"Printers::GetConnectedPrinters(): no print queue for usbDevice "
                                L"%s; the CUPS queues could not be listed: %s",
                                path, queues.failure.c_str());
        return std::nullopt;
    }
    if (printer.serialNumber.empty()) {
        common::Log::LogInformation(L"Printers::GetConnectedPrinters(): no print queue for "
                                    L"usbDevice %s; the printer reports no serial number to "
                                    L"match a queue by",
                                    path);
        return PrinterWithoutQueueName;
    }
    if (auto name = queues.table->QueueOf(printer.serialNumber)) {
        return name;
    }
    common::Log::LogInformation(L"Printers::GetConnectedPrinters(): no print queue for usbDevice "
                                L"%s; no CUPS queue's usb:// device URI carries serial=%s",
                                path, printer.serialNumber.c_str());
    return PrinterWithoutQueueName;
}

} // namespace

// The setup interface is Windows': here udev lists the USB printers and CUPS their queues.
Printers::Printers() : setupApi(nullptr) {}

Printers::Printers(ISetupApi& setupApi) : setupApi(&setupApi) {}

std::vector<DeviceInfo> Printers::GetConnectedPrinters()
{
    std::vector<DeviceInfo> connected;
    std::optional<QueueLookup> queues; // asked once, and only when a supported printer is there
    for (const UsbPrinterNode& printer : ListUsbPrinterNodes()) {
        if (!IsPrinterSupported(printer.vendorId, printer.productId)) {
            continue;
        }
        if (!queues) {
            queues = ListUsbQueues();
        }
        if (auto name = ListedName(printer, *queues)) {
            connected.emplace_back(static_cast<QUOR_VID>(printer.vendorId),
                                   static_cast<QUOR_PID>(printer.productId), printer.devicePath,
                                   std::move(*name));
        }
    }
    return connected;
}

} // namespace quor::lcl
