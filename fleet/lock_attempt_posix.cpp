#include "fleet/lock_attempt.h"

#include "common/win32_error.h"
#include "lcl/lock/printer_locks.h"

#include <cerrno>

namespace quor::fleet {

LockAttempt::Outcome LockAttempt::Try(const lcl::DeviceInfo& printer)
{
    try {
        // A time-out of 0 takes the lock if it is free and never waits; the busy answer is an
        // empty lock, not an error, so a printer held elsewhere costs no raised error per try.
        lock = lcl::PrinterLocks::ForProcess().Acquire(printer.printerName, 0);
    } catch (const common::Win32Error& error) {
        if (error.errorCode == EMFILE || error.errorCode == ENFILE) {
            return Outcome::NoDescriptor;
        }
        throw;
    }
    return lock ? Outcome::Held : Outcome::Busy;
}

bool LockAttempt::Held() const { return static_cast<bool>(lock); }

void LockAttempt::Release() { lock = lcl::HeldPrinterLock(); }

// The lock table opens a printer's lock file and turn file on its first lock and keeps them.
const unsigned LockAttempt::PreparedDescriptors = 2;

void LockAttempt::Prepare(const lcl::DeviceInfo& printer) noexcept
{
    // Counted in the loop's descriptor budget: the lock table keeps them beside its own.
    lcl::PrinterLocks::KeepMore(1);
    try {
        const lcl::HeldPrinterLock held =
            lcl::PrinterLocks::ForProcess().Acquire(printer.printerName, 0);
    } catch (...) {
        // The poll meets the same failure and reports it.
    }
}

} // namespace quor::fleet
