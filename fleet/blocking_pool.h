#pragma once
// The threads of one kind of blocking work (the fleet has one pool for USB exchanges, one for
// the spooler's questions, one for host-name lookups, so that one kind's slowness takes nothing
// from another's). The loop hands jobs over and never waits for them; each job reports back
// through its own completion, and the pool's destructor waits for the jobs that have started
// (each bounded by its own time-outs) and drops the rest.
//
// Threads start as jobs come and find none idle, up to the pool's bound, so that a job waits
// only when the bound is reached. A job of a printer whose last poll failed (a silent device, a
// name the resolver does not answer for) is a suspect one: suspects never take more than half
// of the bound at once, and a job of a printer that answers goes before every suspect one, so
// printers that fail slowly cannot take every thread from those that answer.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quor::fleet {

class BlockingPool {
public:
    // `bound`: the most threads it runs (0 is taken for 1).
    explicit BlockingPool(std::size_t bound);
    ~BlockingPool();
    BlockingPool(const BlockingPool&) = delete;
    BlockingPool& operator=(const BlockingPool&) = delete;

    // The job must not throw.
    void Post(std::function<void()> job, bool suspect = false);

    // The most suspect jobs it runs at once.
    std::size_t SuspectBound() const { return suspectBound; }

private:
    void Serve();
    // The next job a free thread may take, or false.
    bool TakeJob(std::function<void()>& job, bool& suspect);

    const std::size_t bound;
    const std::size_t suspectBound;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::function<void()>> jobs;
    std::deque<std::function<void()>> suspects;
    std::size_t runningSuspects = 0;
    bool stopping = false;
    std::size_t idle = 0;
    std::vector<std::thread> threads;
};

} // namespace quor::fleet
