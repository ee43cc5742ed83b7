#include "fleet/lock_attempt.h"

#include "common/win32_error.h"
#include "lcl/tp_exception.h"

#include <windows.h>

namespace quor::fleet {

LockAttempt::Outcome LockAttempt::Try(const lcl::DeviceInfo& printer)
{
    try {
        // A wait of 0 ms looks at the lock's objects and never blocks the loop.
        lock.emplace(printer, 0);
    } catch (const lcl::PrinterBuzyException&) {
        return Outcome::Busy;
    } catch (const common::Win32Error& error) {
        if (error.errorCode == ERROR_NO_SYSTEM_RESOURCES ||
            error.errorCode == ERROR_TOO_MANY_OPEN_FILES) {
            return Outcome::NoDescriptor;
        }
        throw;
    }
    return Outcome::Held;
}

bool LockAttempt::Held() const { return lock.has_value(); }

void LockAttempt::Release() { lock.reset(); }

// The named objects are opened by every lock and closed by its release; nothing stays.
const unsigned LockAttempt::PreparedDescriptors = 0;

void LockAttempt::Prepare(const lcl::DeviceInfo&) noexcept {}

} // namespace quor::fleet
