#include "lcl/lock/process_printer_locks.h"

#include "common/log.h"
#include "common/log_and_throw.h"
#include "common/safe_handle.h"
#include "common/wide_format.h"
#include "common/win32_error.h"
#include "lcl/lock/printer_access_synchronizer.h"
#include "lcl/tp_exception.h"

#include <windows.h>
#include <sddl.h>

#include <algorithm>
#include <memory>
#include <mutex>

namespace quor::lcl {
namespace {

using common::SafeHandle;
using common::Win32Error;

const wchar_t* const Source = L"PrinterAccessSynchronizer()";
// Another prefix than the event's, because events and mutexes share one namespace and
// "Global\QUOR.Tp7xxSync.Held.x" is the event of the queue "Held.x".
const wchar_t* const HeldPrefix = L"Global\\QUOR.Tp7xxHeld.";

// What this process asks of the event: to wait for it and to set it, whatever the DACL of the
// program that made it allows beyond that.
constexpr DWORD EventAccess = SYNCHRONIZE | EVENT_MODIFY_STATE;
// The mutex beside it is this library's own: SYSTEM and Administrators have full access,
// Everyone may wait for it, release it and ask its state (MUTEX_MODIFY_STATE is
// MUTANT_QUERY_STATE), so nobody else can change its access or owner, or delete it.
const wchar_t* const MutexSecurity =
    L"D:P(A;;0x001F0001;;;SY)(A;;0x001F0001;;;BA)(A;;0x00100001;;;WD)";
constexpr DWORD MutexAccess = SYNCHRONIZE | MUTEX_MODIFY_STATE;

// How long a caller waits for the event and the mutex together before it looks again whether
// one of this library's callers took the printer meanwhile and died: within this time a waiter
// learns of it when a program of another make held the event while it began to wait.
constexpr DWORD LookAgainMs = 250;

// The event's security: a null DACL, as every program that uses this lock makes it, so that
// every process of every user and session opens the one event with full access. Such a program
// opens or creates the event asking for EVENT_ALL_ACCESS and must not be refused; that includes
// changing its DACL and owner, which an explicit "Everyone: full access" grants as well, while a
// null DACL also admits the processes no Everyone entry names (AppContainers, restricted tokens).
class NullDacl {
public:
    NullDacl()
    {
        Win32Error::Check(InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION),
                          L"InitializeSecurityDescriptor");
        Win32Error::Check(SetSecurityDescriptorDacl(&descriptor, TRUE, nullptr, FALSE),
                          L"SetSecurityDescriptorDacl");
        attributes = {sizeof(attributes), &descriptor, FALSE};
    }
    NullDacl(const NullDacl&) = delete;
    NullDacl& operator=(const NullDacl&) = delete;

    // Not inheritable; the record points into this object.
    SECURITY_ATTRIBUTES* Attributes() { return &attributes; }

private:
    SECURITY_DESCRIPTOR descriptor{};
    SECURITY_ATTRIBUTES attributes{};
};

// The descriptor the system builds from the text, freed with LocalFree.
class SecurityDescriptorFromText {
public:
    explicit SecurityDescriptorFromText(const wchar_t* text)
    {
        Win32Error::Check(ConvertStringSecurityDescriptorToSecurityDescriptorW(
                              text, SDDL_REVISION_1, &descriptor, nullptr),
                          L"ConvertStringSecurityDescriptorToSecurityDescriptorW");
        attributes = {sizeof(attributes), descriptor, FALSE};
    }
    ~SecurityDescriptorFromText() { LocalFree(descriptor); }
    SecurityDescriptorFromText(const SecurityDescriptorFromText&) = delete;
    SecurityDescriptorFromText& operator=(const SecurityDescriptorFromText&) = delete;

    SECURITY_ATTRIBUTES* Attributes() { return &attributes; }

private:
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    SECURITY_ATTRIBUTES attributes{};
};

// Built once per process; a failed build raises and is tried again by the next caller.
SECURITY_ATTRIBUTES* EventAttributes()
{
    static NullDacl descriptor;
    return descriptor.Attributes();
}

SECURITY_ATTRIBUTES* MutexAttributes()
{
    static SecurityDescriptorFromText descriptor(MutexSecurity);
    return descriptor.Attributes();
}

// Auto-reset and created signalled: signalled means free. An event that another process made
// already is opened as it is.
SafeHandle OpenLockEvent(const std::wstring& printerName)
{
    const std::wstring name = PrinterAccessSynchronizer::EventName(printerName);
    HANDLE event =
        CreateEventExW(EventAttributes(), name.c_str(), CREATE_EVENT_INITIAL_SET, EventAccess);
    Win32Error::Check(event, Source);
    return SafeHandle(event);
}

// Created unowned.
SafeHandle OpenHeldMutex(const std::wstring& printerName)
{
    const std::wstring name = HeldPrefix + printerName;
    HANDLE mutex = CreateMutexExW(MutexAttributes(), name.c_str(), 0, MutexAccess);
    Win32Error::Check(mutex, Source);
    return SafeHandle(mutex);
}

// What is left of the time-out, with INFINITE keeping its meaning for every wait.
class Deadline {
public:
    explicit Deadline(DWORD timeout)
        : infinite(timeout == INFINITE), end(GetTickCount64() + timeout)
    {
    }
    DWORD Remaining() const
    {
        if (infinite) {
            return INFINITE;
        }
        const ULONGLONG now = GetTickCount64();
        return now >= end ? 0 : static_cast<DWORD>(end - now);
    }

private:
    bool infinite;
    ULONGLONG end;
};

enum class Taken { Yes, Abandoned, No };

[[noreturn]] void RaiseWaitFailure()
{
    const DWORD error = GetLastError();
    throw Win32Error(error != 0 ? error : ERROR_GEN_FAILURE, Source);
}

// A wait that fails raises the thread's last error, unlogged, and never looks like a held lock,
// also when the system left no code.
Taken Take(HANDLE object, DWORD timeout)
{
    switch (WaitForSingleObject(object, timeout)) {
    case WAIT_OBJECT_0:
        return Taken::Yes;
    case WAIT_ABANDONED:
        return Taken::Abandoned;
    case WAIT_TIMEOUT:
        return Taken::No;
    default:
        RaiseWaitFailure();
    }
}

// Both together, or neither (an abandoned mutex among them counts as taken).
Taken TakeBoth(HANDLE event, HANDLE mutex, DWORD timeout)
{
    const HANDLE both[] = {event, mutex};
    const DWORD result = WaitForMultipleObjects(2, both, TRUE, timeout);
    if (result < WAIT_OBJECT_0 + 2) {
        return Taken::Yes;
    }
    if (result >= WAIT_ABANDONED_0 && result < WAIT_ABANDONED_0 + 2) {
        return Taken::Abandoned;
    }
    if (result == WAIT_TIMEOUT) {
        return Taken::No;
    }
    RaiseWaitFailure();
}

// What the mutex's state says about the printer, asked without taking it.
enum class MutexState { Free, Owned, Abandoned, Unknown };

struct MutantBasicInformation {
    LONG currentCount; // 1 when free; 1 - recursion when owned
    BOOLEAN ownedByCaller;
    BOOLEAN abandonedState;
};
using NtQueryMutantFunction = LONG(NTAPI*)(HANDLE, int, void*, ULONG, ULONG*);

MutexState StateOf(HANDLE mutex)
{
    static const auto query = reinterpret_cast<NtQueryMutantFunction>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryMutant")));
    MutantBasicInformation information{};
    if (query == nullptr || query(mutex, 0, &information, sizeof information, nullptr) < 0) {
        return MutexState::Unknown;
    }
    if (information.abandonedState) {
        return MutexState::Abandoned;
    }
    return information.currentCount > 0 ? MutexState::Free : MutexState::Owned;
}

void WarnIfRefused(BOOL result, const wchar_t* line)
{
    if (!result) {
        common::Log::LogWarning(line, Win32Error::GetWin32ErrorText(GetLastError()).c_str());
    }
}

// Handles of kept locks are few beside the hundreds of thousands a process may have; the bound
// keeps a process that locks ever new printers from growing without end.
constexpr std::size_t KeptPrinters = 1024;

} // namespace

// One printer's event and mutex, kept between calls. The event's handle is closed once a call
// found the event taken by somebody else and nobody of this process uses the handle any more, and
// opened again by the next call: a handle kept while another holds the event would keep alive an
// event whose holder died without being one of this library's callers.
class PrinterLock {
public:
    explicit PrinterLock(const std::wstring& printerName)
        : name(printerName), event(OpenLockEvent(printerName)), held(OpenHeldMutex(printerName))
    {
    }
    PrinterLock(const PrinterLock&) = delete;
    PrinterLock& operator=(const PrinterLock&) = delete;

    // True with the event and the mutex taken; false when they stayed taken for the time-out.
    bool Acquire(DWORD timeout)
    {
        const HANDLE taken = BorrowEvent();
        bool entered = false;
        try {
            entered = Enter(taken, timeout);
        } catch (...) {
            GiveEventBack(true);
            throw;
        }
        if (!entered) {
            GiveEventBack(true);
        }
        return entered;
    }

    void Release()
    {
        // The event first, then the mutex: a holder that dies in between leaves the mutex
        // abandoned, and the next caller takes the signal it gave back. The other way round, a
        // death in between would leave the event taken with nobody to know it.
        WarnIfRefused(SetEvent(EventHandle()),
                      L"~PrinterAccessSynchronizer(): SetEvent() failed: %s");
        WarnIfRefused(ReleaseMutex(held.Get()),
                      L"~PrinterAccessSynchronizer(): ReleaseMutex() failed: %s");
        GiveEventBack(false);
    }

private:
    bool Enter(HANDLE lockEvent, DWORD timeout);

    // The event's handle for one call; opened again when a call before let it go.
    HANDLE BorrowEvent()
    {
        const std::lock_guard<std::mutex> guard(eventMutex);
        if (!event.IsOpen()) {
            event = OpenLockEvent(name);
        }
        ++eventUsers;
        return event.Get();
    }

    // Stays open while anybody of this process uses it, the holder included.
    HANDLE EventHandle()
    {
        const std::lock_guard<std::mutex> guard(eventMutex);
        return event.Get();
    }

    void GiveEventBack(bool foundTaken)
    {
        const std::lock_guard<std::mutex> guard(eventMutex);
        letGo = letGo || foundTaken;
        if (--eventUsers == 0 && letGo) {
            letGo = false;
            WarnIfRefused(event.Close(), L"~PrinterAccessSynchronizer(): CloseHandle() failed: %s");
        }
    }

    const std::wstring name;
    std::mutex eventMutex;
    SafeHandle event;
    int eventUsers = 0;
    bool letGo = false;
    const SafeHandle held;
};

// A printer nobody holds: one wait for the event and the mutex together. Otherwise the waiters
// queue for the mutex, which the system gives them in the order they came; the first in line
// takes the event, which its holder set just before giving the mutex back. Only a program of
// another make holds the event without the mutex; a caller that meets it waits for both together
// and looks again now and then whether one of this library's callers took the printer meanwhile
// and died (the mutex abandoned), which would leave that wait without an end.
bool PrinterLock::Enter(HANDLE lockEvent, DWORD timeout)
{
    const HANDLE mutex = held.Get();
    if (TakeBoth(lockEvent, mutex, 0) != Taken::No) {
        return true;
    }
    const Deadline deadline(timeout);
    for (;;) {
        const MutexState state = StateOf(mutex);
        if ((state == MutexState::Owned || state == MutexState::Free) &&
            deadline.Remaining() == 0) {
            return false; // held by one of ours, or the event by a program of another make
        }
        if (state != MutexState::Free) {
            const Taken turn = Take(mutex, deadline.Remaining());
            if (turn == Taken::No) {
                return false;
            }
            if (turn == Taken::Abandoned) {
                // Its owner died holding the event, which stays taken as it left it; a signal
                // it gave back just before it died would let somebody else in beside us.
                Take(lockEvent, 0);
                return true;
            }
            if (Take(lockEvent, 0) == Taken::Yes) {
                return true;
            }
            // A program of another make took the event between its holder's giving back and
            // this caller's turn (or this thread holds it already).
            ReleaseMutex(mutex);
        }
        const DWORD remaining = deadline.Remaining();
        if (TakeBoth(lockEvent, mutex, std::min(remaining, LookAgainMs)) != Taken::No) {
            return true;
        }
        if (remaining <= LookAgainMs) {
            return false;
        }
    }
}

} // namespace quor::lcl

#include "lcl/lock/held_printer_lock_members.h"

namespace quor::lcl {
namespace process_locks {
namespace {

PrinterEntryCache<PrinterLock>& KeptLocks()
{
    // Never destroyed: a thread may give a lock back while the process exits.
    static auto* const kept = new PrinterEntryCache<PrinterLock>(KeptPrinterBound);
    return *kept;
}

} // namespace

HeldPrinterLock Acquire(const std::wstring& printerName, std::uint32_t timeout)
{
    auto lease =
        KeptLocks().Take(printerName, [&] { return std::make_unique<PrinterLock>(printerName); });
    if (!lease->Acquire(timeout)) {
        return HeldPrinterLock();
    }
    return HeldPrinterLock(std::move(lease));
}

HeldPrinterLock Acquire(const std::wstring& printerName, std::uint32_t timeout,
                        PrinterLockHandle& kept)
{
    auto lease = KeptLocks().Take(kept, printerName,
                                  [&] { return std::make_unique<PrinterLock>(printerName); });
    if (!lease->Acquire(timeout)) {
        return HeldPrinterLock();
    }
    return HeldPrinterLock(std::move(lease));
}

void RaiseBusy(const std::wstring& printerName, std::uint32_t)
{
    common::LogAndThrow(PrinterBuzyException(
        common::FormatToString(L"Unable to acquire '%s' event",
                               PrinterAccessSynchronizer::EventName(printerName).c_str()),
        Source));
}

std::size_t KeptPrinterBound() { return KeptPrinters; }

} // namespace process_locks

} // namespace quor::lcl
