#pragma once
// The printer access lock as the fleet's loop takes it: one attempt that never waits, so that a
// printer another program holds delays nobody else. The lock is the one every exchange of the
// library takes (the machine-wide lock of PrinterAccessSynchronizer), with its name, its rules
// for a holder that died and its order among this process's threads, tried through
// PrinterAccessSynchronizer::TryAcquire: a busy printer raises and logs nothing, however often
// the loop tries it.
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

    // Raises the lock's own errors (a lock folder or file that fails its checks, a name the
    // system refuses) other than a busy printer and a missing descriptor.
    Outcome Try(const lcl::DeviceInfo& printer);
    bool Held() const { return lock.has_value(); }
    void Release() { lock.reset(); }

    // Opens what the printer's lock keeps between calls ahead of its first poll, so that a first
    // poll costs what any other does. Takes and gives back the lock at once when it is free;
    // never waits, never raises.
    static void Prepare(const lcl::DeviceInfo& printer) noexcept;
    // The descriptors Prepare keeps open for a printer, which the loop counts in its budget.
    static const unsigned PreparedDescriptors;

private:
    std::optional<lcl::PrinterAccessSynchronizer> lock;
};

} // namespace quor::fleet
