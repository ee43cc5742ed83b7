#pragma once
// Turns at one thing among the threads of this process, given in the order they were asked
// for. Giving a turn back hands it straight to the longest waiter, so a thread that asks again
// at once queues behind the others instead of taking it back before they wake. A thread that
// holds the turn and asks again waits like any other: turns are not re-entrant.
//
// Taking a free turn and giving it back with nobody waiting lock a mutex only: no system call,
// no allocation. A waiter waits on its own condition on its own stack.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace quor::lcl {

class TurnQueue {
public:
    using Deadline = std::chrono::steady_clock::time_point;

    TurnQueue() = default;
    TurnQueue(const TurnQueue&) = delete;
    TurnQueue& operator=(const TurnQueue&) = delete;

    // True once the turn is the caller's; false when the deadline came first (the caller is
    // out of the queue then).
    bool Take(Deadline deadline);
    // Only by the thread whose turn it is.
    void Give();
    // How many threads wait now.
    std::size_t Waiting() const;

private:
    struct Waiter {
        std::condition_variable wake;
        bool given = false;
        Waiter* next = nullptr;
    };

    void Leave(Waiter& waiter);

    mutable std::mutex mutex;
    bool taken = false;
    // The waiters in the order they came; each lives on its thread's stack while it waits.
    Waiter* first = nullptr;
    Waiter* last = nullptr;
};

} // namespace quor::lcl
