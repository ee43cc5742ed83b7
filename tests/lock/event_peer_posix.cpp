#include "lock/event_peer.h"

#include <stdexcept>

namespace tp7xx::test {

// Linux has no event that other programs know: the lock is this library's alone.
std::unique_ptr<EventPeerLock> TakeAsEventPeer(const std::wstring&, EventPeerKind, std::uint32_t)
{
    throw std::runtime_error("no event peer on this system");
}

} // namespace tp7xx::test
