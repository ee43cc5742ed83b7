#include "lcl/lock/printer_access_synchronizer.h"

#include "lcl/lock/printer_locks.h"

namespace quor::lcl {

PrinterAccessSynchronizer::PrinterAccessSynchronizer(const DeviceInfo& printer,
                                                     std::uint32_t timeout)
    : lock(PrinterLocks::ForProcess().Acquire(printer.printerName, timeout))
{
    if (!lock) {
        RaiseBusy(printer.printerName);
    }
}

// The held lock gives the printer back.
PrinterAccessSynchronizer::~PrinterAccessSynchronizer() = default;

} // namespace quor::lcl
