#pragma once
// The process's printer locks as PrinterAccessSynchronizer takes them. Each system fills these
// beside its lock: printer_locks_posix.cpp (the lock folder's table), printer_locks_win32.cpp (the
// named event and the mutex beside it).
#include "lcl/lock/held_printer_lock.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace quor::lcl::process_locks {

// Waits at most timeout milliseconds (0: tries once); empty when the lock stayed taken. Raises
// the logged Win32Error of a lock object the system refuses.
HeldPrinterLock Acquire(const std::wstring& printerName, std::uint32_t timeout);
// The same, finding the printer's lock through kept while the process keeps it, and pointing
// kept to it otherwise.
HeldPrinterLock Acquire(const std::wstring& printerName, std::uint32_t timeout,
                        PrinterLockHandle& kept);
// Raises and logs the PrinterBuzyException of a lock that stayed taken for timeout milliseconds.
[[noreturn]] void RaiseBusy(const std::wstring& printerName, std::uint32_t timeout);
// How many printers whose locks nobody holds are kept between calls.
std::size_t KeptPrinterBound();

} // namespace quor::lcl::process_locks
