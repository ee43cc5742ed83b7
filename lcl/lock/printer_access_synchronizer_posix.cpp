/*
 * Takes a printer's lock on Linux through the process-wide PrinterLocks and keeps the result in
 * one HeldPrinterLock, the object's only state; an empty one means not acquired, which the raising
 * constructor turns into an exception.
 */
#include "lcl/lock/printer_access_synchronizer.h"

#include "common/log_and_throw.h"
#include "common/unicode.h"
#include "common/wide_format.h"
#include "lcl/lock/printer_locks.h"
#include "lcl/tp_exception.h"

namespace quor::lcl {

PrinterAccessSynchronizer::PrinterAccessSynchronizer(const DeviceInfo& printer,
                                                     std::uint32_t timeout, Attempt)
    : lock(PrinterLocks::ForProcess().Acquire(printer.printerName, timeout))
{
}

PrinterAccessSynchronizer::PrinterAccessSynchronizer(const DeviceInfo& printer,
                                                     std::uint32_t timeout)
    : PrinterAccessSynchronizer(printer, timeout, Attempt())
{
    // The delegated constructor has completed by now, so a throw from this body still runs the
    // destructor, here on an empty lock.
    if (!lock) {
        RaiseBusy(printer.printerName, timeout);
    }
}

// A busy printer leaves the lock empty without raising, so Held() must be asked afterwards.
PrinterAccessSynchronizer::PrinterAccessSynchronizer(const DeviceInfo& printer, Attempt)
    : lock(PrinterLocks::ForProcess().TryAcquire(printer.printerName))
{
}

bool PrinterAccessSynchronizer::Held() const { return static_cast<bool>(lock); }

// The held lock gives the printer back.
PrinterAccessSynchronizer::~PrinterAccessSynchronizer() = default;

// Linux has no event: the message names what stayed taken here, the lock file.
void PrinterAccessSynchronizer::RaiseBusy(const std::wstring& printerName, std::uint32_t timeout)
{
    const std::string path = PrinterLocks::ForProcess().LockFilePath(printerName);
    // The converted path is a temporary that lives until this whole expression ends, so its
    // c_str() stays valid during formatting.
    common::LogAndThrow(PrinterBuzyException(
        common::FormatToString(L"Unable to acquire the lock file '%s' within %u ms",
                               common::Utf8ToWide(path.data(), path.size()).c_str(), timeout),
        L"PrinterAccessSynchronizer()"));
}

} // namespace quor::lcl
