#pragma once
// Queue names of their own for each run, so that tests running at once (or a lock left by an
// earlier run) never meet.
#include "common/unicode.h"
#include "lcl/device_info.h"
#include "lcl/lock/printer_access_synchronizer.h"
#ifndef _WIN32
#include "lcl/lock/printer_lock_table.h"
#include "lcl/lock/printer_locks.h"
#endif

#include <chrono>
#include <random>
#include <string>

namespace tp7xx::test {

inline std::wstring UniqueQueueName(const std::wstring& tag)
{
    static const std::wstring run = [] {
        std::random_device random;
        const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
        return std::to_wstring(random()) + L"-" + std::to_wstring(now % 1000000007);
    }();
    return L"tp7xx lock test " + run + L" " + tag;
}

inline quor::lcl::DeviceInfo QueueNamed(const std::wstring& name)
{
    return quor::lcl::DeviceInfo(quor::lcl::QUOR_VID_QUOR, quor::lcl::QUOR_PID_TAGPRESS_720, L"",
                                 name);
}

#ifndef _WIN32
// A queue name of this run (tag and a number) whose lock is in the given table of the lock folder
// (Linux), on another slot than avoid's when it is in that table too.
inline std::wstring UniqueQueueNameInTable(unsigned table, const std::wstring& tag,
                                           const std::wstring& avoid = L"")
{
    using quor::lcl::PrinterLockTable;
    for (int i = 0;; ++i) {
        const std::wstring name = UniqueQueueName(tag + L" " + std::to_wstring(i));
        const PrinterLockTable::Place place = PrinterLockTable::PlaceOf(name);
        if (place.table == table &&
            (avoid.empty() || PrinterLockTable::PlaceOf(avoid).slot != place.slot)) {
            return name;
        }
    }
}
#endif

// The busy error's text: Windows names the event as other programs know it, Linux the lock (by
// its escaped name), the table it lives in and the time waited.
inline std::wstring BusyMessage(const std::wstring& queueName, std::uint32_t timeout)
{
#ifdef _WIN32
    static_cast<void>(timeout);
    return L"Unable to acquire 'Global\\QUOR.Tp7xxSync." + queueName + L"' event";
#else
    const std::string lock = quor::lcl::PrinterAccessSynchronizer::LockName(queueName);
    const std::string table = quor::lcl::PrinterLocks::ForProcess().TablePath(queueName);
    return L"Unable to acquire the printer lock '" +
           quor::common::Utf8ToWide(lock.data(), lock.size()) + L"' (in " +
           quor::common::Utf8ToWide(table.data(), table.size()) + L") within " +
           std::to_wstring(timeout) + L" ms";
#endif
}

} // namespace tp7xx::test
