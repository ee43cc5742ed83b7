#pragma once
// The connected USB printers of the supported models, each with the device path of its USB
// print interface and the name of the print queue that serves it. Nothing is kept between calls.
//
// Windows: the setup interface's USB print interfaces, the printer device Windows made beneath
// each, and the local queue whose printer data names that device; each call opens and destroys
// its own device sets. Linux: udev's usblp nodes (/dev/usb/lpN) and the CUPS queue whose usb://
// device URI carries the printer's serial number.
#include "lcl/discovery/printers_base.h"

#include <optional>
#include <string>

namespace quor::lcl {

class ISetupApi;

// The name a supported USB printer is listed under when no print queue serves it (Windows: no
// printer device was made for it), on every system.
constexpr const wchar_t* PrinterWithoutQueueName = L"QUOR TagPress 360";

class Printers : public PrintersBase {
public:
    // Asks the system: SystemSetupApi() on Windows, udev and CUPS on Linux.
    Printers();
    // Windows: asks setupApi instead, which must outlive this object. Linux has no setup
    // interface and asks the system all the same.
    explicit Printers(ISetupApi& setupApi);

    // In the order of the interface enumeration (udev's on Linux), at most one entry per USB
    // print interface. Errors of the setup interface and the Configuration Manager propagate
    // (Win32Error, ConfigurationManagerError), logged where they are raised; on Linux a failure
    // to ask udev raises a Win32Error carrying its errno. A supported printer that no queue
    // serves is listed as PrinterWithoutQueueName.
    std::vector<DeviceInfo> GetConnectedPrinters() override;

private:
    // Asked on Windows; the Linux enumeration asks udev and keeps it only for the interface.
    [[maybe_unused]] ISetupApi* setupApi;
};

// The first connected printer, in enumeration order, whose queue name is exactly printerName
// (same length, same code units, case counting), from an enumeration made for this call;
// nothing when none is. setupApi as for Printers; null means the system's. Errors of the
// enumeration propagate.
std::optional<DeviceInfo> FindConnectedPrinter(const std::wstring& printerName,
                                               ISetupApi* setupApi = nullptr);

} // namespace quor::lcl
