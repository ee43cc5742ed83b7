/*
 * Note queues events, and Deliver empties the queue and calls the callback outside the lock.
 */
#include "sim/trace.h"

#include <utility>

namespace tp7xx::sim {

void TraceQueue::Note(ConnectionId id, TraceEvent::Kind kind, Bytes frame, std::string meaning,
                      std::size_t replyLength)
{
    if (callback)
        events.push_back({kind, id, std::move(frame), std::move(meaning), replyLength});
}

void TraceQueue::Deliver(std::unique_lock<std::mutex>& lock)
{
    if (events.empty())
        return;
    std::vector<TraceEvent> ready;
    ready.swap(events);
    // Copied while still locked, because another thread may change the queue after the unlock.
    TraceCallback deliver = callback;
    lock.unlock();
    for (const auto& event : ready)
        deliver(event);
}

} // namespace tp7xx::sim
