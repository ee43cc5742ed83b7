#pragma once
// One printer's turn among the processes: its word in the lock table (PrinterLockTable), taken
// through the kernel's priority-inheritance futex calls. The kernel queues the waiters in the
// order they came (within one priority), wakes each at its deadline, hands the word straight to
// the first waiter when its owner gives it back (an owner that asks again at once queues behind)
// and when its owner dies with waiters queued. A word taken does not admit anybody to the
// printer; the printer's byte lock does (PrinterLock).
#include "lcl/lock/printer_lock_table.h"

#include <chrono>
#include <cstdint>

namespace quor::lcl {

class PrinterTurnWord {
public:
    using Deadline = std::chrono::steady_clock::time_point;
    enum class Result {
        Taken,
        TimedOut,
        // The word names an owner that no longer exists and left no waiters (it died while
        // nobody waited), or never did.
        OwnerGone,
        // The kernel refuses the word; said once per table as a warning.
        Unusable,
    };

    PrinterTurnWord(const PrinterLockTable& table, std::uint32_t slot) : table(table), slot(slot) {}

    // Uncontended, one system call; a deadline that has passed tries once without waiting.
    Result Take(Deadline deadline);
    // Only while the caller holds the printer's byte lock: then nobody else clears the word for
    // this printer at the same time, and the owner it names does not talk to the printer. Clears
    // a word whose owner is gone and takes it; after Take timed out, also a word still owned by
    // the thread Take began to wait behind, which kept it for the whole wait without the printer
    // (a thread that got the number of a dead owner, or the holder of another printer on the
    // same word). True when the word is the caller's now.
    bool TakeOver(bool afterTimeOut);
    // Only by the thread that took it; hands the word to the first waiter. One system call.
    void Give();

private:
    const PrinterLockTable& table;
    const std::uint32_t slot;
    std::uint32_t waitedBehind = 0;
};

} // namespace quor::lcl
