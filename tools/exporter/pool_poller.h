#pragma once
// Polls on a fixed number of threads, each making the library's blocking status call. The bound
// keeps sockets, descriptors and threads fixed however large the fleet; a silent printer holds
// one thread for the library's reply bound and nobody else.
#include "tools/exporter/poller.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace tp7xx::exporter {

using PollFunction = std::function<PollOutcome(const cli::Target&)>;

class PoolPoller : public Poller {
public:
    // At least one thread. `poll` must not raise; it runs on the pool's threads.
    PoolPoller(std::size_t threads, PollFunction poll);
    ~PoolPoller() override;
    PoolPoller(const PoolPoller&) = delete;
    PoolPoller& operator=(const PoolPoller&) = delete;

    void Poll(const cli::Target& target, Done done) override;

private:
    void Work();

    PollFunction poll;
    std::mutex guard;
    std::condition_variable wake;
    std::deque<std::pair<cli::Target, Done>> queue;
    bool stopping = false;
    std::vector<std::thread> workers;
};

} // namespace tp7xx::exporter
