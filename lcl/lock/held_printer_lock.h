#pragma once
// A printer lock of this process while it is held (see PrinterLocks); gives it back when it
// goes. Empty when the lock was not taken. It must go on the thread that took it: the kernel
// knows the owner of the printer's turn word by its thread.
#include "lcl/lock/printer_entry_cache.h"

namespace quor::lcl {

class PrinterLock;

// Its members are defined where PrinterLock is whole (printer_locks_posix.cpp), so that a source
// that only holds one needs nothing else.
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
