/*
 * Runs queued jobs in order of arrival on threads started on demand up to a fixed size; one mutex
 * guards the queue, the idle count and the stop flag.
 */
#include "fleet/blocking_pool.h"

namespace quor::fleet {

BlockingPool::BlockingPool(std::size_t threads) : size(threads == 0 ? 1 : threads) {}

BlockingPool::~BlockingPool()
{
    {
        const std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
        jobs.clear();
    }
    changed.notify_all();
    // Joined without the mutex, which a waking worker must retake to see stopping.
    for (auto& thread : threads) {
        thread.join();
    }
}

void BlockingPool::Post(std::function<void()> job)
{
    {
        const std::lock_guard<std::mutex> lock(mutex);
        // Counting the new job first matters: one idle thread and two queued jobs start another
        // thread.
        jobs.push_back(std::move(job));
        // A fleet of network printers given by address never needs a thread.
        if (threads.size() < size && idle < jobs.size()) {
            threads.emplace_back([this] { Serve(); });
        }
    }
    changed.notify_one();
}

void BlockingPool::Serve()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> lock(mutex);
            ++idle;
            changed.wait(lock, [this] { return stopping || !jobs.empty(); });
            --idle;
            if (stopping) {
                return;
            }
            job = std::move(jobs.front());
            jobs.pop_front();
        }
        job();
    }
}

} // namespace quor::fleet
