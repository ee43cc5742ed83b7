#pragma once
// HeldPrinterLock's members, alike on both systems, for the one source of each system that has
// PrinterLock whole (printer_locks_posix.cpp, printer_locks_win32.cpp): giving a lease back may
// close a printer's lock, which takes its full type. Include it there only, after PrinterLock.
#include "lcl/lock/held_printer_lock.h"

#include <utility>

namespace quor::lcl {

HeldPrinterLock::HeldPrinterLock() = default;

HeldPrinterLock::HeldPrinterLock(PrinterEntryCache<PrinterLock>::Lease lease)
    : lease(std::move(lease))
{
}

HeldPrinterLock::HeldPrinterLock(HeldPrinterLock&& other) noexcept = default;

HeldPrinterLock::~HeldPrinterLock() { Release(); }

HeldPrinterLock& HeldPrinterLock::operator=(HeldPrinterLock&& other) noexcept
{
    if (this != &other) {
        Release();
        lease = std::move(other.lease);
    }
    return *this;
}

void HeldPrinterLock::Release()
{
    // A copy made by fork belongs to the parent, whose lock it is (Linux; Windows forgets none).
    if (lease && !lease.Forgotten()) {
        lease->Release();
    }
    lease = {};
}

} // namespace quor::lcl
