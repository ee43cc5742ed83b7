#include "fleet/lock_attempt.h"

#include "lcl/lock/printer_locks.h"

namespace quor::fleet {

// The lock table opens a printer's lock file and turn file on its first lock and keeps them.
const unsigned LockAttempt::PreparedDescriptors = lcl::PrinterLocks::DescriptorsPerPrinter;

void LockAttempt::Prepare(const lcl::DeviceInfo& printer) noexcept
{
    // Counted in the loop's descriptor budget: the lock table keeps them beside its own.
    lcl::PrinterLocks::KeepMore(1);
    try {
        const lcl::HeldPrinterLock held =
            lcl::PrinterLocks::ForProcess().TryAcquire(printer.printerName);
    } catch (...) {
        // The poll meets the same failure and reports it.
    }
}

} // namespace quor::fleet
