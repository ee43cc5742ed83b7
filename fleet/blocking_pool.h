#pragma once
// A few threads for the work that blocks: USB exchanges (the USB transport waits in the system)
// and the lookups of a queue's route or a host name. The loop hands jobs over and never waits
// for them; each job reports back through its own completion, and the pool's destructor waits
// for the jobs that have started (each bounded by its own time-outs) and drops the rest.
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
    explicit BlockingPool(std::size_t threads);
    ~BlockingPool();
    BlockingPool(const BlockingPool&) = delete;
    BlockingPool& operator=(const BlockingPool&) = delete;

    // The job must not throw. Threads start on the first job.
    void Post(std::function<void()> job);

private:
    void Serve();

    std::size_t size;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::function<void()>> jobs;
    bool stopping = false;
    std::size_t idle = 0;
    std::vector<std::thread> threads;
};

} // namespace quor::fleet
