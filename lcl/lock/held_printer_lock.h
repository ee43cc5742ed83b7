#pragma once
// A printer lock of this process while it is held; gives it back when it goes. Empty when the
// lock was not taken. It must go on the thread that took it: what orders a printer's waiters
// knows its owner by its thread (a futex word on Linux, a mutex on Windows).
#include "lcl/lock/printer_entry_cache.h"

namespace quor::lcl {

// One printer's lock as this process keeps it between calls. Each system defines its own
// (printer_locks_posix.cpp, printer_locks_win32.cpp), so that a source that only holds one
// needs nothing of either.
class PrinterLock;

// Where the process found a printer's lock the last time, for a caller that locks the same
// printer again and again (see PrinterEntryCache::Handle): it keeps nothing open.
using PrinterLockHandle = PrinterEntryCache<PrinterLock>::Handle;

class HeldPrinterLock {
public:
    HeldPrinterLock();
    // lease is an entry whose lock the caller has just taken.
    explicit HeldPrinterLock(PrinterEntryCache<PrinterLock>::Lease lease);
    ~HeldPrinterLock();
    HeldPrinterLock(HeldPrinterLock&& other) noexcept;
    HeldPrinterLock& operator=(HeldPrinterLock&& other) noexcept;
    HeldPrinterLock(const HeldPrinterLock&) = delete;
    HeldPrinterLock& operator=(const HeldPrinterLock&) = delete;

    explicit operator bool() const { return static_cast<bool>(lease); }

private:
    void Release();

    PrinterEntryCache<PrinterLock>::Lease lease;
};

} // namespace quor::lcl
