/*
 * Hands one turn from thread to thread through a linked list of waiters, guarded by a mutex. Take
 * appends a waiter and sleeps; Give unlinks the first one and marks it, and a waiter that times
 * out unlinks itself.
 */
#include "lcl/lock/turn_queue.h"

namespace quor::lcl {

bool TurnQueue::Take(Deadline deadline)
{
    std::unique_lock<std::mutex> guard(mutex);
    if (!taken) {
        taken = true; // nobody waits for a free turn: Give hands it on while anybody does
        return true;
    }
    Waiter self;
    (last != nullptr ? last->next : first) = &self;
    last = &self;
    // The predicate is checked once more at the deadline, so a turn given at the last moment is
    // kept, not lost.
    if (self.wake.wait_until(guard, deadline, [&] { return self.given; })) {
        return true;
    }
    Leave(self);
    return false;
}

void TurnQueue::Give()
{
    const std::lock_guard<std::mutex> guard(mutex);
    Waiter* next = first;
    if (next == nullptr) {
        taken = false;
        return;
    }
    first = next->next;
    if (first == nullptr) {
        last = nullptr;
    }
    next->given = true; // the turn stays taken: it is the waiter's now
    // Notified under the mutex, so the waiter cannot return and destroy its condition first.
    next->wake.notify_one();
}

std::size_t TurnQueue::Waiting() const
{
    const std::lock_guard<std::mutex> guard(mutex);
    std::size_t count = 0;
    for (const Waiter* waiter = first; waiter != nullptr; waiter = waiter->next) {
        ++count;
    }
    return count;
}

void TurnQueue::Leave(Waiter& waiter)
{
    Waiter* before = nullptr;
    for (Waiter* at = first; at != &waiter; at = at->next) {
        before = at;
    }
    (before != nullptr ? before->next : first) = waiter.next;
    if (last == &waiter) {
        last = before;
    }
}

} // namespace quor::lcl
