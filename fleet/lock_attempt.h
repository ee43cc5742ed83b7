#pragma once
// The printer access lock as the fleet's loop takes it: one attempt that never waits, so that a
// printer another program holds delays nobody else. The lock is the one every exchange of the
// library takes (the machine-wide lock of PrinterAccessSynchronizer), with its name, its rules
// for a holder that died and its order among this process's threads, tried through
// PrinterAccessSynchronizer::TryAcquire: a busy printer raises and logs nothing, however often
// the loop tries it. The lock keeps no descriptor per printer (on Linux its tables serve every
// printer, a few descriptors in all, which the loop's reserve covers; Windows sets no limit on
// handles), so nothing is opened ahead of a first poll and nothing is counted per printer.
#include "lcl/device_info.h"
#include "lcl/lock/printer_access_synchronizer.h"

#include <optional>

namespace quor::fleet {

class LockAttempt {
public:
    enum class Outcome {
        Held,
        Busy,
        // The lock's objects could not be opened for want of a descriptor (a handle on Windows);
        // nothing is held.
        NoDescriptor,
    };

    LockAttempt() = default;
    LockAttempt(const LockAttempt&) = delete;
    LockAttempt& operator=(const LockAttempt&) = delete;

    // Raises the lock's own errors (a lock folder or table that fails its checks, a name the
    // system refuses) other than a busy printer and a missing descriptor.
    Outcome Try(const lcl::DeviceInfo& printer);
    bool Held() const { return lock.has_value(); }
    void Release() { lock.reset(); }

private:
    // Where the lock of the printer was found last, so that a poll's try costs its system calls
    // and no lookup of the printer's name; it keeps nothing open.
    lcl::PrinterLockHandle kept;
    std::optional<lcl::PrinterAccessSynchronizer> lock;
};

} // namespace quor::fleet
