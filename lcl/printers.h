#pragma once
// The connected USB printers of the supported models, each with the device path of its USB
// print interface and the name of the print queue that serves it. Nothing is kept between calls:
// each call opens and destroys its own device sets.
#include "lcl/printers_base.h"

namespace quor::lcl {

class ISetupApi;

class Printers : public PrintersBase {
public:
    // Asks the system's setup interface (SystemSetupApi() on Windows).
    Printers();
    // Asks setupApi instead, which must outlive this object.
    explicit Printers(ISetupApi& setupApi);

    // In the order of the interface enumeration, at most one entry per USB print interface.
    // Errors of the setup interface and the Configuration Manager propagate (Win32Error,
    // ConfigurationManagerError), logged where they are raised. On Linux, for now, no USB
    // printer is ever listed.
    std::vector<DeviceInfo> GetConnectedPrinters() override;

private:
    ISetupApi* setupApi;
};

} // namespace quor::lcl
