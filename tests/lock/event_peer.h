#pragma once
// A program of another make that uses the printer access lock as other programs on the machine
// know it (Windows): the named event alone, opened asking for EVENT_ALL_ACCESS, or created first
// with a null DACL and full access, then waited for, held, set and closed. lock_holder plays it
// when told to (--event-peer=open, --event-peer=create).
#include <cstdint>
#include <memory>
#include <string>

namespace tp7xx::test {

enum class EventPeerKind { Opening, Creating };

// The event while it is held; set and closed when it goes.
class EventPeerLock {
public:
    virtual ~EventPeerLock() = default;
};

// The event taken within waitMs, or null when it stayed taken. Throws std::runtime_error with
// the system's error code when the event cannot be opened or made (a peer refused its access),
// and on a system without the event.
std::unique_ptr<EventPeerLock> TakeAsEventPeer(const std::wstring& queueName, EventPeerKind kind,
                                               std::uint32_t waitMs);

} // namespace tp7xx::test
