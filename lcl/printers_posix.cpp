#include "lcl/printers.h"

namespace quor::lcl {

// Without a USB enumeration on this system yet, no printer is ever reached over USB; the setup
// interface is not asked.
Printers::Printers() : setupApi(nullptr) {}

Printers::Printers(ISetupApi& setupApi) : setupApi(&setupApi) {}

std::vector<DeviceInfo> Printers::GetConnectedPrinters() { return {}; }

} // namespace quor::lcl
