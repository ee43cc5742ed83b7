#include "lcl/lock/printer_access_synchronizer.h"

#include "common/unicode.h"
#include "common/win32_error.h"
#include "fakes/recording_logger.h"
#include "lcl/tp_exception.h"
#include "lock/holder_process.h"
#include "lock/lock_names.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <aclapi.h>

#include <chrono>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using quor::lcl::PrinterAccessSynchronizer;
using tp7xx::test::HolderProcess;
using tp7xx::test::QueueNamed;
using tp7xx::test::RecordingLogger;
using tp7xx::test::UniqueQueueName;

TEST(PrinterAccessSynchronizerWin32, QueueNameWithABackslashIsRefusedByTheSystem)
{
    RecordingLogger log;
    try {
        PrinterAccessSynchronizer lock(QueueNamed(L"\\\\server\\" + UniqueQueueName(L"queue")), 0);
        FAIL() << "the lock was taken";
    } catch (const quor::common::Win32Error& error) {
        EXPECT_EQ(error.errorCode, static_cast<std::uint32_t>(ERROR_PATH_NOT_FOUND));
        EXPECT_EQ(error.Source(), L"PrinterAccessSynchronizer()");
        EXPECT_EQ(log.Errors(), std::vector<std::wstring>{L"PrinterAccessSynchronizer(): "
                                                          L"Win32Error: " +
                                                          error.Message()});
    }
}

// The rights an ACE of the event's DACL gives to the SID, summed over its allowing ACEs.
ACCESS_MASK AllowedTo(PACL dacl, PSID sid)
{
    ACCESS_MASK allowed = 0;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(dacl, i, &ace)) {
            continue;
        }
        const auto* header = static_cast<ACE_HEADER*>(ace);
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) {
            continue;
        }
        auto* allowedAce = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        if (EqualSid(reinterpret_cast<PSID>(&allowedAce->SidStart), sid)) {
            allowed |= allowedAce->Mask;
        }
    }
    return allowed;
}

// The named objects of a queue's lock: the event other programs know, and the two mutexes
// beside it.
struct LockObject {
    std::wstring prefix;
    ACCESS_MASK everyone; // what Everyone may do with it
    ACCESS_MASK all;      // what SYSTEM may do with it
};

const LockObject LockObjects[] = {
    {L"Global\\QUOR.Tp7xxSync.", SYNCHRONIZE | EVENT_MODIFY_STATE, EVENT_ALL_ACCESS},
    {L"Global\\QUOR.Tp7xxTurn.", SYNCHRONIZE | MUTEX_MODIFY_STATE, MUTEX_ALL_ACCESS},
    {L"Global\\QUOR.Tp7xxHeld.", SYNCHRONIZE | MUTEX_MODIFY_STATE, MUTEX_ALL_ACCESS},
};

// Opens an existing object of the lock by name, whatever its kind; null when there is none.
HANDLE OpenLockObject(const std::wstring& name, DWORD access)
{
    HANDLE object = OpenEventW(access, FALSE, name.c_str());
    return object != nullptr ? object : OpenMutexW(access, FALSE, name.c_str());
}

TEST(PrinterAccessSynchronizerWin32, EveryoneMayOnlyWaitForTheLockObjectsAndGiveThemBack)
{
    const std::wstring name = UniqueQueueName(L"dacl");
    PrinterAccessSynchronizer lock(QueueNamed(name), 0);
    BYTE everyone[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof(everyone);
    ASSERT_TRUE(CreateWellKnownSid(WinWorldSid, nullptr, everyone, &size));
    BYTE system[SECURITY_MAX_SID_SIZE];
    size = sizeof(system);
    ASSERT_TRUE(CreateWellKnownSid(WinLocalSystemSid, nullptr, system, &size));

    for (const LockObject& object : LockObjects) {
        SCOPED_TRACE(quor::common::WideToUtf8(object.prefix));
        HANDLE handle = OpenLockObject(object.prefix + name, READ_CONTROL);
        ASSERT_NE(handle, nullptr) << GetLastError();
        PACL dacl = nullptr;
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        ASSERT_EQ(GetSecurityInfo(handle, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                  nullptr, &dacl, nullptr, &descriptor),
                  static_cast<DWORD>(ERROR_SUCCESS));
        ASSERT_NE(dacl, nullptr) << "a null DACL lets anybody do anything";
        const ACCESS_MASK granted = AllowedTo(dacl, everyone);
        EXPECT_EQ(granted & (WRITE_DAC | WRITE_OWNER | DELETE), 0u) << std::hex << granted;
        EXPECT_EQ(granted & object.everyone, object.everyone);
        EXPECT_EQ(AllowedTo(dacl, system) & object.all, object.all);
        LocalFree(descriptor);
        CloseHandle(handle);
    }
}

TEST(PrinterAccessSynchronizerWin32, TimedOutAttemptLeavesTheEventToBeRemoved)
{
    const std::wstring name = UniqueQueueName(L"handles");
    {
        HolderProcess holder(name, 20000);
        ASSERT_EQ(holder.ReadLine(), "locked");
        EXPECT_THROW(PrinterAccessSynchronizer(QueueNamed(name), 100),
                     quor::lcl::PrinterBuzyException);
    }
    // The holder is gone; with no handle of it left in this process the system removed the
    // event, as other programs expect. The mutexes beside it are kept here for the next call.
    for (const LockObject& object : LockObjects) {
        SCOPED_TRACE(quor::common::WideToUtf8(object.prefix));
        HANDLE handle = OpenLockObject(object.prefix + name, SYNCHRONIZE);
        if (object.prefix == LockObjects[0].prefix) {
            EXPECT_EQ(handle, nullptr);
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
        } else {
            EXPECT_NE(handle, nullptr);
        }
        if (handle != nullptr) {
            CloseHandle(handle);
        }
    }
}

// Handles kept for printers locked before are bounded: a process that locks ever new printers
// does not hold ever more handles.
TEST(PrinterAccessSynchronizerWin32, KeptHandlesStayBoundedHoweverManyPrintersAreLocked)
{
    const std::size_t bound = PrinterAccessSynchronizer::KeptPrinterBound();
    std::vector<std::wstring> names;
    for (std::size_t i = 0; i < bound + 20; ++i) {
        names.push_back(UniqueQueueName(L"bounded " + std::to_wstring(i)));
        PrinterAccessSynchronizer lock(QueueNamed(names.back()), 0);
    }
    // The earliest ones were let go: their mutexes are gone with the last handle.
    for (std::size_t i = 0; i < 20; ++i) {
        HANDLE handle = OpenMutexW(SYNCHRONIZE, FALSE,
                                   (std::wstring(L"Global\\QUOR.Tp7xxTurn.") + names[i]).c_str());
        EXPECT_EQ(handle, nullptr) << i;
        if (handle != nullptr) {
            CloseHandle(handle);
        }
    }
    HANDLE last = OpenMutexW(SYNCHRONIZE, FALSE,
                             (std::wstring(L"Global\\QUOR.Tp7xxTurn.") + names.back()).c_str());
    EXPECT_NE(last, nullptr);
    CloseHandle(last);
}

TEST(PrinterAccessSynchronizerWin32, KilledHolderLeavesThePrinterToTheNextCallerAtOnce)
{
    const std::wstring name = UniqueQueueName(L"killed");
    HolderProcess holder(name, 60000);
    ASSERT_EQ(holder.ReadLine(), "locked");
    // Handles kept open here keep the objects as the killed holder leaves them, as another
    // program on the machine that has the event open would.
    std::vector<HANDLE> kept;
    for (const LockObject& object : LockObjects) {
        kept.push_back(OpenLockObject(object.prefix + name, SYNCHRONIZE));
        ASSERT_NE(kept.back(), nullptr) << GetLastError();
    }
    holder.Kill();
    holder.Wait();
    const auto start = Clock::now();
    {
        PrinterAccessSynchronizer lock(QueueNamed(name), 1000);
        EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500));
    }
    // Given back as usual: free for the next one at once, and the event signalled.
    PrinterAccessSynchronizer again(QueueNamed(name), 0);
    for (HANDLE handle : kept) {
        CloseHandle(handle);
    }
}

} // namespace
