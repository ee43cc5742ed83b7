/*
 * Tries the printer's access lock once and turns a shortage of descriptors into an outcome of its
 * own; every other Win32Error goes on to the caller unchanged.
 */
#include "fleet/lock_attempt.h"

#include "common/descriptor_limit.h"
#include "common/win32_error.h"

namespace quor::fleet {

LockAttempt::Outcome LockAttempt::Try(const lcl::DeviceInfo& printer)
{
    try {
        return lcl::PrinterAccessSynchronizer::TryAcquire(printer, kept, lock) ? Outcome::Held
                                                                               : Outcome::Busy;
    } catch (const common::Win32Error& error) {
        if (common::IsDescriptorLimitError(static_cast<int>(error.errorCode))) {
            return Outcome::NoDescriptor;
        }
        throw;
    }
}

} // namespace quor::fleet
