/*
 * Runs queued polls on a fixed set of threads. Poll appends a job and wakes one worker; a worker
 * takes the oldest job under the lock, then runs the poll and its completion with the lock
 * released. The destructor sets the stop flag, empties the queue, wakes the workers and joins
 * them.
 */
#include "tools/exporter/pool_poller.h"

#include <algorithm>

namespace tp7xx::exporter {

PoolPoller::PoolPoller(std::size_t threads, PollFunction poll) : poll(std::move(poll))
{
    // With zero threads a queued job would wait for ever.
    threads = std::max<std::size_t>(threads, 1);
    workers.reserve(threads);
    for (std::size_t i = 0; i < threads; ++i) {
        workers.emplace_back([this] { Work(); });
    }
}

PoolPoller::~PoolPoller()
{
    {
        const std::lock_guard<std::mutex> hold(guard);
        stopping = true;
        queue.clear();
    }
    wake.notify_all();
    for (auto& worker : workers) {
        worker.join();
    }
}

void PoolPoller::Poll(const cli::Target& target, Done done)
{
    {
        const std::lock_guard<std::mutex> hold(guard);
        queue.emplace_back(target, std::move(done));
    }
    wake.notify_one();
}

void PoolPoller::Work()
{
    for (;;) {
        std::pair<cli::Target, Done> job;
        {
            std::unique_lock<std::mutex> hold(guard);
            wake.wait(hold, [this] { return stopping || !queue.empty(); });
            if (stopping) {
                return;
            }
            job = std::move(queue.front());
            queue.pop_front();
        }
        job.second(poll(job.first));
    }
}

} // namespace tp7xx::exporter
