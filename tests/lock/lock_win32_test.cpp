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
#include <optional>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using quor::lcl::PrinterAccessSynchronizer;
using tp7xx::test::HolderKind;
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

// The named objects of a queue's lock: the event other programs know, and the mutex beside it.
const std::wstring EventPrefix = L"Global\\QUOR.Tp7xxSync.";
const std::wstring HeldPrefix = L"Global\\QUOR.Tp7xxHeld.";

// Opens an existing object of the lock by name, whatever its kind; null when there is none.
HANDLE OpenLockObject(const std::wstring& name, DWORD access)
{
    HANDLE object = OpenEventW(access, FALSE, name.c_str());
    return object != nullptr ? object : OpenMutexW(access, FALSE, name.c_str());
}

struct WellKnownSid {
    explicit WellKnownSid(WELL_KNOWN_SID_TYPE type)
    {
        DWORD size = sizeof(bytes);
        EXPECT_TRUE(CreateWellKnownSid(type, nullptr, bytes, &size));
    }
    PSID Get() { return bytes; }
    BYTE bytes[SECURITY_MAX_SID_SIZE] = {};
};

// The object's DACL as the system gives it back; freed with LocalFree.
struct ReadBackDacl {
    explicit ReadBackDacl(const std::wstring& name)
    {
        HANDLE handle = OpenLockObject(name, READ_CONTROL);
        EXPECT_NE(handle, nullptr) << GetLastError();
        if (handle == nullptr) {
            return;
        }
        EXPECT_EQ(GetSecurityInfo(handle, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                  nullptr, &dacl, nullptr, &descriptor),
                  static_cast<DWORD>(ERROR_SUCCESS));
        SECURITY_DESCRIPTOR_CONTROL control = 0;
        DWORD revision = 0;
        if (descriptor != nullptr &&
            GetSecurityDescriptorControl(descriptor, &control, &revision)) {
            present = (control & SE_DACL_PRESENT) != 0;
        }
        CloseHandle(handle);
    }
    ~ReadBackDacl() { LocalFree(descriptor); }
    ReadBackDacl(const ReadBackDacl&) = delete;
    ReadBackDacl& operator=(const ReadBackDacl&) = delete;

    // A DACL that is there and null denies nobody anything.
    ACCESS_MASK AllowedTo(PSID sid) const
    {
        if (present && dacl == nullptr) {
            return GENERIC_ALL | EVENT_ALL_ACCESS | MUTEX_ALL_ACCESS;
        }
        return dacl != nullptr ? ::AllowedTo(dacl, sid) : 0;
    }

    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    bool present = false;
};

// Other programs that use the lock open or make the event asking for EVENT_ALL_ACCESS: every
// process of every user must be given it, also while this library waits on the event.
TEST(PrinterAccessSynchronizerWin32, TheEventGivesEveryoneFullAccessWhileTheLibraryWaitsOnIt)
{
    const std::wstring name = UniqueQueueName(L"event dacl");
    HolderProcess holder(name, 3000);
    ASSERT_EQ(holder.ReadLine(), "locked");
    std::thread waiter([&] {
        try {
            PrinterAccessSynchronizer lock(QueueNamed(name), 10000);
        } catch (const quor::common::Exception&) {
            ADD_FAILURE() << "the waiter did not get the printer after the holder";
        }
    });
    // The waiter waits on it now (the holder keeps it for seconds yet).
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    WellKnownSid everyone(WinWorldSid);
    const ReadBackDacl read(EventPrefix + name);
    EXPECT_TRUE(read.present);
    const ACCESS_MASK granted = read.AllowedTo(everyone.Get());
    EXPECT_EQ(granted & EVENT_ALL_ACCESS, static_cast<ACCESS_MASK>(EVENT_ALL_ACCESS))
        << std::hex << granted;
    HANDLE full = OpenEventW(EVENT_ALL_ACCESS, FALSE, (EventPrefix + name).c_str());
    EXPECT_NE(full, nullptr) << GetLastError();
    if (full != nullptr) {
        CloseHandle(full);
    }
    waiter.join();
}

// The mutex beside the event is this library's own: Everyone may wait for it and give it back,
// nobody but SYSTEM and Administrators may change its access or owner, or delete it.
TEST(PrinterAccessSynchronizerWin32, TheMutexBesideTheEventIsOursToProtect)
{
    const std::wstring name = UniqueQueueName(L"mutex dacl");
    PrinterAccessSynchronizer lock(QueueNamed(name), 0);
    WellKnownSid everyone(WinWorldSid);
    WellKnownSid system(WinLocalSystemSid);
    const ReadBackDacl read(HeldPrefix + name);
    ASSERT_NE(read.dacl, nullptr) << "a null DACL lets anybody do anything";
    const ACCESS_MASK granted = read.AllowedTo(everyone.Get());
    EXPECT_EQ(granted & (WRITE_DAC | WRITE_OWNER | DELETE), 0u) << std::hex << granted;
    EXPECT_EQ(granted & (SYNCHRONIZE | MUTEX_MODIFY_STATE),
              static_cast<ACCESS_MASK>(SYNCHRONIZE | MUTEX_MODIFY_STATE));
    EXPECT_EQ(read.AllowedTo(system.Get()) & MUTEX_ALL_ACCESS,
              static_cast<ACCESS_MASK>(MUTEX_ALL_ACCESS));
}

// A program of another make that knows only the event: it opens it with full access, or makes
// it first, and takes its turn with this library's callers either way.
TEST(PrinterAccessSynchronizerWin32, AProgramThatKnowsOnlyTheEventTakesItsTurn)
{
    for (const HolderKind kind : {HolderKind::EventPeerOpening, HolderKind::EventPeerCreating}) {
        const bool opening = kind == HolderKind::EventPeerOpening;
        SCOPED_TRACE(opening ? "opening the event with EVENT_ALL_ACCESS" : "making the event");
        const std::wstring name = UniqueQueueName(opening ? L"peer opens" : L"peer makes");
        {
            std::optional<PrinterAccessSynchronizer> ours;
            if (opening) {
                ours.emplace(QueueNamed(name), 0); // the event exists: this library made it
            }
            HolderProcess peer(name, 500, 5000, kind);
            if (opening) {
                // The peer waits for this library's caller, and gets the printer after it.
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                ours.reset();
            }
            ASSERT_EQ(peer.ReadLine(), "locked");
            // While the peer holds the event, this library's callers are kept out ...
            const auto start = Clock::now();
            EXPECT_THROW(PrinterAccessSynchronizer(QueueNamed(name), 100),
                         quor::lcl::PrinterBuzyException);
            // ... and get the printer as soon as it gives the event back.
            PrinterAccessSynchronizer after(QueueNamed(name), 5000);
            EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(300));
            EXPECT_EQ(peer.Wait(), 0);
        }
    }
}

TEST(PrinterAccessSynchronizerWin32, TimedOutAttemptLeavesTheEventToBeRemoved)
{
    const std::wstring name = UniqueQueueName(L"handles");
    {
        PrinterAccessSynchronizer before(QueueNamed(name), 0); // this process keeps its handles
    }
    {
        HolderProcess holder(name, 20000);
        ASSERT_EQ(holder.ReadLine(), "locked");
        EXPECT_THROW(PrinterAccessSynchronizer(QueueNamed(name), 100),
                     quor::lcl::PrinterBuzyException);
    }
    // The holder is gone, and the attempt that found the event taken let go of the handle this
    // process kept: the system removed the event, as other programs expect of one whose holder
    // died. The mutex beside it is kept here for the next call.
    HANDLE event = OpenLockObject(EventPrefix + name, SYNCHRONIZE);
    EXPECT_EQ(event, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    HANDLE mutex = OpenLockObject(HeldPrefix + name, SYNCHRONIZE);
    EXPECT_NE(mutex, nullptr);
    for (HANDLE handle : {event, mutex}) {
        if (handle != nullptr) {
            CloseHandle(handle);
        }
    }
    // And the next call makes it anew, free.
    PrinterAccessSynchronizer again(QueueNamed(name), 0);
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
    // The earliest ones were let go: their objects are gone with the last handle.
    for (std::size_t i = 0; i < 20; ++i) {
        for (const std::wstring& prefix : {EventPrefix, HeldPrefix}) {
            HANDLE handle = OpenLockObject(prefix + names[i], SYNCHRONIZE);
            EXPECT_EQ(handle, nullptr) << i;
            if (handle != nullptr) {
                CloseHandle(handle);
            }
        }
    }
    for (const std::wstring& prefix : {EventPrefix, HeldPrefix}) {
        HANDLE last = OpenLockObject(prefix + names.back(), SYNCHRONIZE);
        EXPECT_NE(last, nullptr);
        CloseHandle(last);
    }
}

TEST(PrinterAccessSynchronizerWin32, KilledHolderLeavesThePrinterToTheNextCallerAtOnce)
{
    const std::wstring name = UniqueQueueName(L"killed");
    HolderProcess holder(name, 60000);
    ASSERT_EQ(holder.ReadLine(), "locked");
    // Handles kept open here keep the objects as the killed holder leaves them, as another
    // program on the machine that has the event open would.
    std::vector<HANDLE> kept;
    for (const std::wstring& prefix : {EventPrefix, HeldPrefix}) {
        kept.push_back(OpenLockObject(prefix + name, SYNCHRONIZE));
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
    EXPECT_EQ(WaitForSingleObject(kept[0], 0), static_cast<DWORD>(WAIT_TIMEOUT));
    for (HANDLE handle : kept) {
        CloseHandle(handle);
    }
}

} // namespace
