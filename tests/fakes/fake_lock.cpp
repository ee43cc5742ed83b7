/*
 * Construction either journals the taking or throws, and as a throwing constructor gets no
 * destructor call, a refused lock journals no unlock.
 */
#include "fake_lock.h"

#include "fake_journal.h"

#include "common/log_and_throw.h"
#include "common/unicode.h"
#include "lcl/tp_exception.h"

#include <string>

namespace tp7xx::test {

FakeLock::FakeLock(const quor::lcl::DeviceInfo& printer, std::uint32_t timeout)
{
    if (Busy()) {
        quor::common::LogAndThrow(
            quor::lcl::PrinterBuzyException(L"fake lock is busy", L"FakeLock::FakeLock()"));
    }
    FakeJournal::Record("lock " + quor::common::WideToUtf8(printer.printerName) + " " +
                        std::to_string(timeout));
}

FakeLock::~FakeLock() { FakeJournal::Record("unlock"); }

bool& FakeLock::Busy()
{
    // Stays as last set, so a test that sets it also clears it.
    static bool busy = false;
    return busy;
}

} // namespace tp7xx::test
