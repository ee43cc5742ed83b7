#pragma once
// The exporter's rounds: every interval, each printer whose last poll has ended is polled once
// more. A printer still being polled (a silent one waits out the library's reply bound) is left
// out of that round, so it never holds up the others and never has two polls at once. A round
// ends when the last of its polls ends; rounds may overlap.
#include "tools/exporter/fleet_state.h"
#include "tools/exporter/poller.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace tp7xx::exporter {

class RoundScheduler {
public:
    // The first round starts at once. `state` and `poller` must outlive the polls, so destroy
    // the poller before the state; the scheduler itself may go first.
    RoundScheduler(FleetState& state, Poller& poller, std::chrono::milliseconds interval);
    ~RoundScheduler();
    RoundScheduler(const RoundScheduler&) = delete;
    RoundScheduler& operator=(const RoundScheduler&) = delete;

    // Starts no more rounds; polls under way go on in the poller. Idempotent.
    void Stop();

private:
    struct Shared;

    void Run();
    void StartRound();

    FleetState& state;
    Poller& poller;
    std::chrono::milliseconds interval;
    std::shared_ptr<Shared> shared;
    std::mutex guard;
    std::condition_variable wake;
    bool stopping = false;
    std::thread thread;
};

} // namespace tp7xx::exporter
