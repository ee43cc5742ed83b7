/*
 * Takes the named event the way a program that knows nothing of this library would: open or create
 * it by name, wait, then set it to give it back. TakeAsEventPeer first puts the calling thread
 * under a reduced token, so the access check on the event is made as for an ordinary user, and
 * drops that token when it returns. A successful wait hands the handle to a HeldEvent, whose end
 * releases the lock.
 */
#include "lock/event_peer.h"

#include <windows.h>

#include <stdexcept>

namespace tp7xx::test {
namespace {

// The peer plays a user who is neither an administrator nor SYSTEM (the user a test runs as is
// often one, under Wine always): only what the event's DACL gives Everyone lets it in. Its thread
// impersonates the process's token with those two groups for deny only.
class AsOrdinaryUser {
public:
    AsOrdinaryUser()
    {
        HANDLE own = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_DUPLICATE | TOKEN_QUERY, &own)) {
            Refuse("OpenProcessToken");
        }
        BYTE administrators[SECURITY_MAX_SID_SIZE];
        BYTE system[SECURITY_MAX_SID_SIZE];
        DWORD size = sizeof administrators;
        CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size);
        // CreateWellKnownSid overwrote size with the length of the first SID, so it must be set to
        // the buffer's length again before the second call.
        size = sizeof system;
        CreateWellKnownSid(WinLocalSystemSid, nullptr, system, &size);
        SID_AND_ATTRIBUTES denyOnly[] = {{administrators, 0}, {system, 0}};
        HANDLE restricted = nullptr;
        const BOOL made =
            CreateRestrictedToken(own, 0, 2, denyOnly, 0, nullptr, 0, nullptr, &restricted);
        CloseHandle(own);
        if (!made) {
            Refuse("CreateRestrictedToken");
        }
        HANDLE impersonation = nullptr;
        // A thread can only be given an impersonation token, and restricting the process's primary
        // token yields another primary one, hence this copy.
        const BOOL duplicated =
            DuplicateTokenEx(restricted, TOKEN_IMPERSONATE | TOKEN_QUERY, nullptr,
                             SecurityImpersonation, TokenImpersonation, &impersonation);
        CloseHandle(restricted);
        if (!duplicated || !SetThreadToken(nullptr, impersonation)) {
            Refuse("SetThreadToken");
        }
        CloseHandle(impersonation);
    }
    // The thread must get its own identity back, or whatever runs on it later would still act as
    // the reduced user.
    ~AsOrdinaryUser() { RevertToSelf(); }
    AsOrdinaryUser(const AsOrdinaryUser&) = delete;
    AsOrdinaryUser& operator=(const AsOrdinaryUser&) = delete;

private:
    [[noreturn]] static void Refuse(const char* call)
    {
        throw std::runtime_error(std::string(call) + " failed: " + std::to_string(GetLastError()));
    }
};

class HeldEvent : public EventPeerLock {
public:
    explicit HeldEvent(HANDLE event) : event(event) {}
    // Works after the impersonation has ended, because access was checked when the handle was
    // opened. The event is set before the handle goes, which lets one waiter in.
    ~HeldEvent() override
    {
        SetEvent(event);
        CloseHandle(event);
    }
    HeldEvent(const HeldEvent&) = delete;
    HeldEvent& operator=(const HeldEvent&) = delete;

private:
    HANDLE event;
};

} // namespace

std::unique_ptr<EventPeerLock> TakeAsEventPeer(const std::wstring& queueName, EventPeerKind kind,
                                               std::uint32_t waitMs)
{
    const std::wstring name = L"Global\\QUOR.Tp7xxSync." + queueName;
    const AsOrdinaryUser ordinary;
    HANDLE event = nullptr;
    if (kind == EventPeerKind::Opening) {
        event = OpenEventW(EVENT_ALL_ACCESS, FALSE, name.c_str());
    } else {
        SECURITY_DESCRIPTOR descriptor{};
        InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
        // TRUE with a null pointer means a DACL that is present and null, which grants everyone
        // full access; FALSE would mean the default DACL instead.
        SetSecurityDescriptorDacl(&descriptor, TRUE, nullptr, FALSE);
        SECURITY_ATTRIBUTES attributes{sizeof attributes, &descriptor, FALSE};
        // Auto-reset and initially set: a new event starts out free, and the wait that succeeds
        // takes it. If the event exists already, it is opened and these arguments have no effect.
        event = CreateEventW(&attributes, FALSE, TRUE, name.c_str());
    }
    if (event == nullptr) {
        throw std::runtime_error(
            std::string(kind == EventPeerKind::Opening ? "OpenEventW" : "CreateEventW") +
            " failed: " + std::to_string(GetLastError()));
    }
    if (WaitForSingleObject(event, waitMs) != WAIT_OBJECT_0) {
        // Closed without SetEvent: the lock belongs to somebody else, and setting the event would
        // let a second holder in.
        CloseHandle(event);
        return nullptr;
    }
    return std::make_unique<HeldEvent>(event);
}

} // namespace tp7xx::test
