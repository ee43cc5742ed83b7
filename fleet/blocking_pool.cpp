#include "fleet/blocking_pool.h"

#include <algorithm>

namespace quor::fleet {

BlockingPool::BlockingPool(std::size_t bound)
    : bound(std::max<std::size_t>(bound, 1)), suspectBound(std::max<std::size_t>(bound / 2, 1))
{
}

BlockingPool::~BlockingPool()
{
    {
        const std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
        jobs.clear();
        suspects.clear();
    }
    changed.notify_all();
    for (auto& thread : threads) {
        thread.join();
    }
}

void BlockingPool::Post(std::function<void()> job, bool suspect)
{
    {
        const std::lock_guard<std::mutex> lock(mutex);
        (suspect ? suspects : jobs).push_back(std::move(job));
        // A suspect job beyond the suspects' bound would only find its thread waiting.
        const std::size_t runnable =
            jobs.size() +
            std::min(suspects.size(), suspectBound - std::min(runningSuspects, suspectBound));
        // A fleet of network printers given by address never needs a thread.
        if (threads.size() < bound && idle < runnable) {
            threads.emplace_back([this] { Serve(); });
        }
    }
    changed.notify_all();
}

bool BlockingPool::TakeJob(std::function<void()>& job, bool& suspect)
{
    if (!jobs.empty()) {
        job = std::move(jobs.front());
        jobs.pop_front();
        suspect = false;
        return true;
    }
    if (!suspects.empty() && runningSuspects < suspectBound) {
        job = std::move(suspects.front());
        suspects.pop_front();
        suspect = true;
        ++runningSuspects;
        return true;
    }
    return false;
}

void BlockingPool::Serve()
{
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        std::function<void()> job;
        bool suspect = false;
        ++idle;
        changed.wait(lock, [&] { return stopping || TakeJob(job, suspect); });
        --idle;
        if (stopping) {
            return;
        }
        lock.unlock();
        job();
        job = nullptr;
        lock.lock();
        if (suspect) {
            --runningSuspects;
            // A suspect job may wait for this one's place.
            changed.notify_all();
        }
    }
}

} // namespace quor::fleet
