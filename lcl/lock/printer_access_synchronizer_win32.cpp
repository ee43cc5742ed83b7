#include "lcl/lock/printer_access_synchronizer.h"

#include "common/log.h"
#include "common/log_and_throw.h"
#include "common/wide_format.h"
#include "common/win32_error.h"
#include "lcl/tp_exception.h"

#include <windows.h>
#include <sddl.h>

#include <utility>

namespace quor::lcl {
namespace {

using common::SafeHandle;
using common::Win32Error;

const wchar_t* const Source = L"PrinterAccessSynchronizer()";

// Every user and session must share the one event, but only to wait for it and to set it.
// SYSTEM and Administrators keep full access (EVENT_ALL_ACCESS); Everyone gets SYNCHRONIZE and
// EVENT_MODIFY_STATE only, so nobody else can change its access or owner, or delete it.
const wchar_t* const EventSecurity =
    L"D:P(A;;0x001F0003;;;SY)(A;;0x001F0003;;;BA)(A;;0x00100002;;;WD)";
constexpr DWORD EventAccess = SYNCHRONIZE | EVENT_MODIFY_STATE;
// The mutexes beside it likewise: Everyone may wait for them and release them
// (MUTEX_MODIFY_STATE), nothing more.
const wchar_t* const MutexSecurity =
    L"D:P(A;;0x001F0001;;;SY)(A;;0x001F0001;;;BA)(A;;0x00100001;;;WD)";
constexpr DWORD MutexAccess = SYNCHRONIZE | MUTEX_MODIFY_STATE;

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

    // Not inheritable; the record points into this object.
    SECURITY_ATTRIBUTES* Attributes() { return &attributes; }

private:
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    SECURITY_ATTRIBUTES attributes{};
};

// The descriptors are the same for every lock object, so each is built once per process. A
// failed build raises and is tried again by the next caller.
SECURITY_ATTRIBUTES* EventAttributes()
{
    static SecurityDescriptorFromText descriptor(EventSecurity);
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

// Created unowned; prefixes other than the event's, because events and mutexes share one
// namespace and "Global\QUOR.Tp7xxSync.Turn.x" is the event of the queue "Turn.x".
SafeHandle OpenLockMutex(const wchar_t* prefix, const std::wstring& printerName)
{
    const std::wstring name = prefix + printerName;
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

// A wait that fails raises the thread's last error, unlogged, and never looks like a held lock,
// also when the system left no code.
Taken Take(const SafeHandle& object, DWORD timeout)
{
    switch (WaitForSingleObject(object.Get(), timeout)) {
    case WAIT_OBJECT_0:
        return Taken::Yes;
    case WAIT_ABANDONED:
        return Taken::Abandoned;
    case WAIT_TIMEOUT:
        return Taken::No;
    default:
        break;
    }
    const DWORD error = GetLastError();
    throw Win32Error(error != 0 ? error : ERROR_GEN_FAILURE, Source);
}

// Several objects taken together, all or none (a mutex abandoned among them counts as taken):
// one wait where one after the other would be as many.
Taken TakeAll(const HANDLE* objects, DWORD count, DWORD timeout)
{
    const DWORD result = WaitForMultipleObjects(count, objects, TRUE, timeout);
    if (result < WAIT_OBJECT_0 + count) {
        return Taken::Yes;
    }
    if (result >= WAIT_ABANDONED_0 && result < WAIT_ABANDONED_0 + count) {
        return Taken::Abandoned;
    }
    if (result == WAIT_TIMEOUT) {
        return Taken::No;
    }
    const DWORD error = GetLastError();
    throw Win32Error(error != 0 ? error : ERROR_GEN_FAILURE, Source);
}

// Undoes a step of the constructor when it leaves by an error or a time-out.
template <class Undo>
class UnlessKept {
public:
    explicit UnlessKept(Undo undo) : undo(std::move(undo)) {}
    ~UnlessKept()
    {
        if (!kept) {
            undo();
        }
    }
    UnlessKept(const UnlessKept&) = delete;
    UnlessKept& operator=(const UnlessKept&) = delete;

    void Keep() { kept = true; }

private:
    Undo undo;
    bool kept = false;
};

// After the turn came abandoned: true when the caller before died while the event was its (its
// held mutex is abandoned too, and now ours). Otherwise it died before it had the event, or
// after it had given it back, and the held mutex stays free.
bool DiedHoldingTheEvent(const SafeHandle& held)
{
    const Taken taken = Take(held, 0);
    if (taken == Taken::Yes) {
        ReleaseMutex(held.Get());
    }
    return taken == Taken::Abandoned;
}

void WarnIfRefused(BOOL result, const wchar_t* line)
{
    if (!result) {
        common::Log::LogWarning(line, Win32Error::GetWin32ErrorText(GetLastError()).c_str());
    }
}

// Handles of kept mutexes are few beside the hundreds of thousands a process may have; the
// bound keeps a process that locks ever new printers from growing without end.
constexpr std::size_t KeptPrinters = 1024;

} // namespace

struct PrinterAccessSynchronizer::Mutexes {
    SafeHandle turn;
    SafeHandle held;
};

PrinterEntryCache<PrinterAccessSynchronizer::Mutexes>& PrinterAccessSynchronizer::KeptMutexes()
{
    // Never destroyed: a thread may give a lock back while the process exits.
    static auto* const kept = new PrinterEntryCache<Mutexes>(KeptPrinterBound);
    return *kept;
}

std::size_t PrinterAccessSynchronizer::KeptPrinterBound() { return KeptPrinters; }

PrinterAccessSynchronizer::PrinterAccessSynchronizer(const DeviceInfo& printer,
                                                     std::uint32_t timeout, Attempt)
    : event(OpenLockEvent(printer.printerName)),
      mutexes(KeptMutexes().Take(printer.printerName, [&] {
          return std::make_unique<Mutexes>(
              Mutexes{OpenLockMutex(L"Global\\QUOR.Tp7xxTurn.", printer.printerName),
                      OpenLockMutex(L"Global\\QUOR.Tp7xxHeld.", printer.printerName)});
      }))
{
    held = Enter(timeout);
}

PrinterAccessSynchronizer::PrinterAccessSynchronizer(const DeviceInfo& printer,
                                                     std::uint32_t timeout)
    : PrinterAccessSynchronizer(printer, timeout, Attempt())
{
    if (!held) {
        RaiseBusy(printer.printerName, timeout);
    }
}

PrinterAccessSynchronizer::PrinterAccessSynchronizer(const DeviceInfo& printer, Attempt attempt)
    : PrinterAccessSynchronizer(printer, 0, attempt)
{
}

bool PrinterAccessSynchronizer::Held() const { return held; }

bool PrinterAccessSynchronizer::Enter(std::uint32_t timeout)
{
    const SafeHandle& turn = mutexes->turn;
    const SafeHandle& heldMutex = mutexes->held;
    // A printer nobody holds or waits for: all three at once, without waiting. A mutex that
    // comes abandoned then was a caller's before that died holding nothing any more, or after
    // it had given the event back, whose signal is the one taken now.
    const HANDLE all[] = {turn.Get(), event.Get(), heldMutex.Get()};
    if (TakeAll(all, 3, 0) != Taken::No) {
        return true;
    }
    const Deadline deadline(timeout);
    const Taken turnTaken = Take(turn, deadline.Remaining());
    if (turnTaken == Taken::No) {
        return false;
    }
    UnlessKept giveTurnBack([&turn] { ReleaseMutex(turn.Get()); });
    if (turnTaken == Taken::Abandoned && DiedHoldingTheEvent(heldMutex)) {
        UnlessKept giveHeldBack([&heldMutex] { ReleaseMutex(heldMutex.Get()); });
        // The event stays taken as the dead holder left it; a signal it gave back just before
        // it died would let somebody else in beside us.
        Take(event, 0);
        giveHeldBack.Keep();
        giveTurnBack.Keep();
        return true;
    }
    // The event and the held mutex together, so that the held mutex is never ours without the
    // event. Only the owner of the turn takes the held mutex, and it gives it back before the
    // turn, so it is free here unless something outside this library owns it.
    const HANDLE eventAndHeld[] = {event.Get(), heldMutex.Get()};
    if (TakeAll(eventAndHeld, 2, deadline.Remaining()) == Taken::No) {
        return false;
    }
    giveTurnBack.Keep();
    return true;
}

PrinterAccessSynchronizer::~PrinterAccessSynchronizer()
{
    if (!held) {
        // The event's handle closes with its SafeHandle; the mutexes' stay in the cache.
        return;
    }
    // The event first, then the held mutex: a holder that dies in between leaves the held mutex
    // abandoned, and the next caller takes the signal it gave back. The other way round, a
    // death in between would leave the event taken with nobody to know it.
    WarnIfRefused(SetEvent(event.Get()), L"~PrinterAccessSynchronizer(): SetEvent() failed: %s");
    WarnIfRefused(ReleaseMutex(mutexes->held.Get()),
                  L"~PrinterAccessSynchronizer(): ReleaseMutex() failed: %s");
    WarnIfRefused(ReleaseMutex(mutexes->turn.Get()),
                  L"~PrinterAccessSynchronizer(): ReleaseMutex() failed: %s");
    WarnIfRefused(event.Close(), L"~PrinterAccessSynchronizer(): CloseHandle() failed: %s");
    // The mutexes' handles stay in the cache.
}

void PrinterAccessSynchronizer::RaiseBusy(const std::wstring& printerName, std::uint32_t)
{
    common::LogAndThrow(PrinterBuzyException(
        common::FormatToString(L"Unable to acquire '%s' event", EventName(printerName).c_str()),
        L"PrinterAccessSynchronizer()"));
}

} // namespace quor::lcl
